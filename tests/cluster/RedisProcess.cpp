#include "cluster/RedisProcess.h"

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "server/cluster/RedisLink.h"
#include "support/FreePort.h"

extern char** environ;

namespace fs::testing {

RedisProcess::RedisProcess() {
    m_dir = std::filesystem::temp_directory_path() /
            ("fs-redis-" + std::to_string(getpid()) + "-" +
             std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(m_dir);
    m_port = FreePort();
}

RedisProcess::~RedisProcess() {
    Kill();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

bool RedisProcess::Start(std::string& error) {
    // A port taken by someone else between asking and binding: another one, a few times (only
    // at the first start; a restart keeps its port).
    for (int attempt = 0; attempt < (m_started ? 1 : 5); ++attempt) {
        if (attempt > 0)
            m_port = FreePort();
        if (StartOnce(error)) {
            m_started = true;
            return true;
        }
        if (m_pid > 0)
            return false;  // running, but it never answered
    }
    return false;
}

bool RedisProcess::StartOnce(std::string& error) {
    std::vector<std::string> args = {"redis-server",
                                     "--port",
                                     std::to_string(m_port),
                                     "--bind",
                                     "127.0.0.1",
                                     "--save",
                                     "",
                                     "--appendonly",
                                     "no",
                                     "--dir",
                                     m_dir.string(),
                                     "--logfile",
                                     (m_dir / "redis.log").string()};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&m_pid, "redis-server", nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        error = std::string("cannot start redis-server: ") + std::strerror(rc);
        m_pid = -1;
        return false;
    }
    // Ready once it answers, and it is this one that answers (not another server that won the
    // port); it may still be starting when first asked. The deadline only ends a server that
    // never comes up.
    const std::string own = "process_id:" + std::to_string(m_pid) + "\r\n";
    server::cluster::RedisLink link({"127.0.0.1", m_port}, std::chrono::milliseconds(1000));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        server::cluster::RedisResult info = link.Command({"INFO", "server"});
        if (info.ok() && info.reply->text.find(own) != std::string::npos)
            return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            error = "redis-server ended at its start";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error = "redis-server did not answer";
    return false;
}

void RedisProcess::Kill() {
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

}  // namespace fs::testing
