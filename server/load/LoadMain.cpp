// foursets-load: rooms of four clients on a room server, each client sending calls to all;
// prints one JSON line with the delivery latencies.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "server/load/LoadRun.h"

namespace {

using fs::load::LoadConfig;
using fs::load::LoadResult;

constexpr int kClientsPerProcess = 9000;  // stays below the usual descriptor limits

void RaiseFileLimit() {
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
}

bool WriteAll(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool ReadAll(int fd, void* data, std::size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        ssize_t r = read(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// The peak resident set of a process in KiB (VmHWM), or -1.
long PeakRssKb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            std::istringstream in(line.substr(6));
            long kb = -1;
            in >> kb;
            return kb;
        }
    }
    return -1;
}

struct Worker {
    pid_t pid = -1;
    int toParent = -1;
    int fromParent = -1;
};

// Runs the rooms [begin, end) in a child process that reports back through pipes.
Worker Spawn(const LoadConfig& base, int begin, int end) {
    int up[2];
    int down[2];
    if (pipe(up) != 0 || pipe(down) != 0)
        return {};
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(up[0]);
        close(down[1]);
        LoadConfig config = base;
        config.roomBegin = begin;
        config.roomEnd = end;
        LoadResult r = fs::load::RunLoad(config, [&] {
            char c = 'r';
            WriteAll(up[1], &c, 1);
            ReadAll(down[0], &c, 1);
        });
        std::uint64_t head[4] = {r.clients, r.callsSent, r.deliveries, r.errors};
        WriteAll(up[1], head, sizeof head);
        WriteAll(up[1], r.histogram.data(), r.histogram.size() * sizeof(std::uint64_t));
        _exit(0);
    }
    close(up[1]);
    close(down[0]);
    return Worker{pid, up[0], down[1]};
}

}  // namespace

int main(int argc, char** argv) {
    std::string server;
    int rooms = 0;
    double rate = 1;
    double seconds = 10;
    int serverPid = 0;
    int processes = 0;
    std::string target = "all";
    LoadConfig config;
    CLI::App app{"foursets-load: load generator for foursets-server"};
    app.add_option("--server", server, "the server, ws://HOST:PORT")->required();
    app.add_option("--rooms", rooms, "rooms of four clients")
        ->required()
        ->check(CLI::Range(1, 1000000));
    app.add_option("--rate", rate, "calls per second per client")
        ->check(CLI::Range(0.001, 10000.0))
        ->capture_default_str();
    app.add_option("--seconds", seconds, "seconds of sending")
        ->check(CLI::Range(0.1, 86400.0))
        ->capture_default_str();
    app.add_option("--server-pid", serverPid, "the server's process id, for its peak memory");
    app.add_option("--app-id", config.appId, "application id")->capture_default_str();
    app.add_option("--app-version", config.appVersion, "application version")
        ->capture_default_str();
    app.add_option("--threads", config.threads, "I/O threads per process")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    app.add_option("--processes", processes, "client processes (0: one per 9000 clients)")
        ->check(CLI::Range(0, 256));
    app.add_option("--target", target, "all or all_via_server")
        ->check(CLI::IsMember({"all", "all_via_server"}))
        ->capture_default_str();
    app.add_option("--room-prefix", config.roomPrefix, "prefix of the room names")
        ->capture_default_str();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 2;
    }
    const std::string scheme = "ws://";
    std::string authority = server.rfind(scheme, 0) == 0 ? server.substr(scheme.size()) : "";
    authority = authority.substr(0, authority.find('/'));
    std::size_t colon = authority.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == authority.size()) {
        std::cerr << "error: --server must be ws://HOST:PORT\n";
        return 2;
    }
    config.host = authority.substr(0, colon);
    config.port = authority.substr(colon + 1);
    config.rate = rate;
    config.seconds = seconds;
    config.viaServer = target == "all_via_server";
    RaiseFileLimit();

    const int clients = rooms * 4;
    if (processes == 0)
        processes = (clients + kClientsPerProcess - 1) / kClientsPerProcess;
    processes = std::min(processes, rooms);

    std::vector<Worker> workers;
    for (int i = 0; i < processes; ++i) {
        int begin = static_cast<int>(static_cast<long long>(rooms) * i / processes);
        int end = static_cast<int>(static_cast<long long>(rooms) * (i + 1) / processes);
        Worker w = Spawn(config, begin, end);
        if (w.pid < 0) {
            std::cerr << "error: cannot start a client process\n";
            return 1;
        }
        workers.push_back(w);
    }
    // Every process has its clients in their rooms before any starts sending.
    for (Worker& w : workers) {
        char c;
        ReadAll(w.toParent, &c, 1);
    }
    for (Worker& w : workers) {
        char c = 'g';
        WriteAll(w.fromParent, &c, 1);
    }
    LoadResult total;
    for (Worker& w : workers) {
        std::uint64_t head[4] = {};
        std::vector<std::uint64_t> histogram(fs::load::kBuckets, 0);
        if (!ReadAll(w.toParent, head, sizeof head) ||
            !ReadAll(w.toParent, histogram.data(), histogram.size() * sizeof(std::uint64_t))) {
            total.errors += 1;
        } else {
            total.clients += head[0];
            total.callsSent += head[1];
            total.deliveries += head[2];
            total.errors += head[3];
            for (int i = 0; i < fs::load::kBuckets; ++i)
                total.histogram[i] += histogram[i];
        }
        close(w.toParent);
        close(w.fromParent);
        int status = 0;
        waitpid(w.pid, &status, 0);
    }

    std::printf(
        "{\"rooms\": %d, \"clients\": %llu, \"calls_sent\": %llu, \"deliveries\": %llu, "
        "\"deliveries_per_second\": %.1f, \"p50_ms\": %.3f, \"p99_ms\": %.3f, \"p999_ms\": %.3f, "
        "\"errors\": %llu",
        rooms, static_cast<unsigned long long>(total.clients),
        static_cast<unsigned long long>(total.callsSent),
        static_cast<unsigned long long>(total.deliveries),
        static_cast<double>(total.deliveries) / seconds, fs::load::Quantile(total.histogram, 0.5),
        fs::load::Quantile(total.histogram, 0.99), fs::load::Quantile(total.histogram, 0.999),
        static_cast<unsigned long long>(total.errors));
    if (serverPid > 0)
        std::printf(", \"server_peak_rss_kb\": %ld", PeakRssKb(serverPid));
    std::printf("}\n");
    return 0;
}
