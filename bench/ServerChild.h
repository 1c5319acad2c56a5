// A foursets-server started by a benchmark on a free port, killed when this goes. The server's
// "listening on" line names its port; the rest of its output is drained so that it never blocks.
// The constructor throws std::runtime_error (leaving no process behind) when the server does not
// start.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

struct ServerChild {
    pid_t pid = -1;
    int port = 0;

    // With `ready`, the server is also waited for until it writes a line that starts with it.
    ServerChild(const std::string& path, const std::vector<std::string>& args,
                const std::string& ready = "") {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("cannot make a pipe for the server");
        pid = fork();
        if (pid < 0) {
            close(out[0]);
            close(out[1]);
            throw std::runtime_error("cannot start a process for the server");
        }
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            std::vector<std::string> all = {path, "--port", "0"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        // Lines before "listening on" (log lines of the start) are passed over.
        std::string line;
        for (bool more = true; more && line.rfind("listening on ", 0) != 0;) {
            line.clear();
            char c;
            while ((more = read(out[0], &c, 1) == 1) && c != '\n')
                line += c;
        }
        const std::size_t colon = line.rfind(':');
        port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
        if (line.rfind("listening on ", 0) != 0 || port <= 0) {
            close(out[0]);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            throw std::runtime_error("the server did not start: " + path +
                                     (line.empty() ? std::string() : " said " + line));
        }
        for (bool more = true; more && !ready.empty() && line.rfind(ready, 0) != 0;) {
            line.clear();
            char c;
            while ((more = read(out[0], &c, 1) == 1) && c != '\n')
                line += c;
        }
        if (!ready.empty() && line.rfind(ready, 0) != 0) {
            close(out[0]);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            throw std::runtime_error("the server ended before a line \"" + ready + "...\"");
        }
        std::thread([fd = out[0]] {
            char buf[4096];
            while (read(fd, buf, sizeof buf) > 0) {
            }
        }).detach();
    }
    ServerChild(const ServerChild&) = delete;
    ServerChild& operator=(const ServerChild&) = delete;
    ~ServerChild() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    // The server's resident memory, in KiB (0 when it cannot be read).
    long RssKiB() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string key;
        while (status >> key) {
            if (key == "VmRSS:") {
                long kib = 0;
                status >> kib;
                return kib;
            }
        }
        return 0;
    }
};
