// foursets-load: rooms of four clients on a room server (or shared out among several), each
// client sending calls to the others; prints one JSON line with the delivery latencies per
// run (with several servers, one per server first), and with --sweep the largest room count
// within a latency bound.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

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

// The CPU seconds (user and system) in a /proc stat file (of a process or of one of its
// threads), or -1.
double StatCpuSeconds(const std::string& path) {
    std::ifstream stat(path);
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    // After the command: state (3), ... utime (14), stime (15).
    std::istringstream in(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14)
            utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15)
            stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    if (!in)
        return -1;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The CPU seconds a process has used so far, or -1.
double CpuSeconds(int pid) {
    return StatCpuSeconds("/proc/" + std::to_string(pid) + "/stat");
}

// The CPU seconds each thread of a process has used so far, by thread id.
std::map<long, double> ThreadCpuSeconds(int pid) {
    std::map<long, double> out;
    std::error_code ec;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(tasks, ec)) {
        const std::string name = entry.path().filename().string();
        const double cpu = StatCpuSeconds(entry.path().string() + "/stat");
        if (cpu >= 0)
            out[std::strtol(name.c_str(), nullptr, 10)] = cpu;
    }
    return out;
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
        std::uint64_t head[6] = {r.clients, r.callsSent,   r.deliveries,
                                 r.errors,  r.serverCalls, r.matches};
        WriteAll(up[1], head, sizeof head);
        WriteAll(up[1], r.histogram.data(), r.histogram.size() * sizeof(std::uint64_t));
        WriteAll(up[1], r.lateness.data(), r.lateness.size() * sizeof(std::uint64_t));
        _exit(0);
    }
    close(up[1]);
    close(down[0]);
    return Worker{pid, up[0], down[1]};
}

// What one run measured, with the server's figures when its pid is known.
struct RunFigures {
    LoadResult total;
    double serverCpuSeconds = -1;
    double loadCpuSeconds = -1;  // of the client processes, from the start of sending
    // The CPU seconds of each of the server's threads that used any while the clients sent,
    // the busiest first: how evenly the work was spread.
    std::vector<double> serverThreadCpuSeconds;
    long serverPeakRssKb = -1;
    bool started = true;
};

// Runs `rooms` rooms across client processes and gathers their results. With several
// `servers` (each a config that differs only in its host and port) the rooms are shared out
// among them in turn, each share in processes of its own, and `perServer` gets each server's
// figures.
RunFigures RunRooms(const std::vector<LoadConfig>& servers, int rooms, int processes, int serverPid,
                    std::vector<LoadResult>* perServer = nullptr) {
    RunFigures figures;
    const int n = static_cast<int>(servers.size());
    if (perServer)
        perServer->assign(servers.size(), LoadResult{});
    std::vector<Worker> workers;
    std::vector<int> workerServer;
    for (int k = 0; k < n && figures.started; ++k) {
        // The rooms [first, last) of server k.
        const int first = static_cast<int>(static_cast<long long>(rooms) * k / n);
        const int last = static_cast<int>(static_cast<long long>(rooms) * (k + 1) / n);
        const int share = last - first;
        if (share == 0)
            continue;
        int count = processes == 0 ? (share * 4 + kClientsPerProcess - 1) / kClientsPerProcess
                                   : std::max(1, processes / n);
        count = std::min(count, share);
        for (int i = 0; i < count; ++i) {
            int begin = first + static_cast<int>(static_cast<long long>(share) * i / count);
            int end = first + static_cast<int>(static_cast<long long>(share) * (i + 1) / count);
            Worker w = Spawn(servers[static_cast<std::size_t>(k)], begin, end);
            if (w.pid < 0) {
                figures.started = false;
                break;
            }
            workers.push_back(w);
            workerServer.push_back(k);
        }
    }
    // Every process has its clients in their rooms before any starts sending.
    for (Worker& w : workers) {
        char c;
        ReadAll(w.toParent, &c, 1);
    }
    const double cpuBefore = serverPid > 0 ? CpuSeconds(serverPid) : -1;
    const std::map<long, double> threadsBefore =
        serverPid > 0 ? ThreadCpuSeconds(serverPid) : std::map<long, double>{};
    std::vector<double> workerCpu;
    for (Worker& w : workers)
        workerCpu.push_back(CpuSeconds(w.pid));
    for (Worker& w : workers) {
        char c = 'g';
        WriteAll(w.fromParent, &c, 1);
    }
    LoadResult& total = figures.total;
    for (std::size_t wi = 0; wi < workers.size(); ++wi) {
        Worker& w = workers[wi];
        LoadResult* own =
            perServer ? &(*perServer)[static_cast<std::size_t>(workerServer[wi])] : nullptr;
        std::uint64_t head[6] = {};
        std::vector<std::uint64_t> histogram(fs::load::kBuckets, 0);
        std::vector<std::uint64_t> lateness(fs::load::kBuckets, 0);
        const bool read =
            ReadAll(w.toParent, head, sizeof head) &&
            ReadAll(w.toParent, histogram.data(), histogram.size() * sizeof(std::uint64_t)) &&
            ReadAll(w.toParent, lateness.data(), lateness.size() * sizeof(std::uint64_t));
        // (A process that has written its figures is done; it is waited for below.)
        const double cpu = CpuSeconds(w.pid);
        if (cpu >= 0 && workerCpu[wi] >= 0)
            figures.loadCpuSeconds = std::max(0.0, figures.loadCpuSeconds) + cpu - workerCpu[wi];
        for (LoadResult* r : {&total, own}) {
            if (!r)
                continue;
            if (!read) {
                r->errors += 1;
                continue;
            }
            r->clients += head[0];
            r->callsSent += head[1];
            r->deliveries += head[2];
            r->errors += head[3];
            r->serverCalls += head[4];
            r->matches += head[5];
            for (int i = 0; i < fs::load::kBuckets; ++i) {
                r->histogram[i] += histogram[i];
                r->lateness[i] += lateness[i];
            }
        }
    }
    // Sending and the drain after it are over in every process; the server's CPU time of the
    // run ends here, before the clients disconnect.
    const double cpuAfter = serverPid > 0 ? CpuSeconds(serverPid) : -1;
    if (cpuBefore >= 0 && cpuAfter >= 0)
        figures.serverCpuSeconds = cpuAfter - cpuBefore;
    if (serverPid > 0) {
        for (const auto& [tid, after] : ThreadCpuSeconds(serverPid)) {
            auto before = threadsBefore.find(tid);
            const double used = after - (before == threadsBefore.end() ? 0 : before->second);
            if (used > 0)
                figures.serverThreadCpuSeconds.push_back(used);
        }
        std::sort(figures.serverThreadCpuSeconds.begin(), figures.serverThreadCpuSeconds.end(),
                  std::greater<>());
    }
    if (serverPid > 0)
        figures.serverPeakRssKb = PeakRssKb(serverPid);
    for (Worker& w : workers) {
        close(w.toParent);
        close(w.fromParent);
        int status = 0;
        waitpid(w.pid, &status, 0);
    }
    return figures;
}

void PrintFigures(int rooms, double seconds, const RunFigures& f, const std::string& server = "") {
    const LoadResult& total = f.total;
    if (!server.empty())
        std::printf("{\"server\": \"%s\", ", server.c_str());
    std::printf(
        "%s\"rooms\": %d, \"clients\": %llu, \"calls_sent\": %llu, \"deliveries\": %llu, "
        "\"deliveries_per_second\": %.1f, \"p50_ms\": %.3f, \"p99_ms\": %.3f, \"p999_ms\": %.3f, "
        "\"errors\": %llu",
        server.empty() ? "{" : "", rooms, static_cast<unsigned long long>(total.clients),
        static_cast<unsigned long long>(total.callsSent),
        static_cast<unsigned long long>(total.deliveries),
        static_cast<double>(total.deliveries) / seconds, fs::load::Quantile(total.histogram, 0.5),
        fs::load::Quantile(total.histogram, 0.99), fs::load::Quantile(total.histogram, 0.999),
        static_cast<unsigned long long>(total.errors));
    if (total.serverCalls > 0 || total.matches > 0) {
        std::printf(
            ", \"server_calls\": %llu, \"matches_ended\": %llu, "
            "\"calls_sent_per_room_second\": %.2f",
            static_cast<unsigned long long>(total.serverCalls),
            static_cast<unsigned long long>(total.matches),
            static_cast<double>(total.callsSent) / seconds / rooms);
    }
    if (total.callsSent > 0 && !std::all_of(total.lateness.begin(), total.lateness.end(),
                                            [](std::uint64_t n) { return n == 0; })) {
        // How late the calls went out: where it nears the p99, the load generator's own event
        // loops, not the server, held the deliveries up.
        std::printf(", \"load_late_p99_ms\": %.3f", fs::load::Quantile(total.lateness, 0.99));
    }
    if (f.loadCpuSeconds >= 0) {
        // The cores the load generator kept busy while it sent: near the cores it was given,
        // it, not the server, set the figures.
        std::printf(", \"load_cpu_cores\": %.2f", f.loadCpuSeconds / seconds);
    }
    if (f.serverCpuSeconds >= 0) {
        std::printf(", \"server_cpu_seconds\": %.2f", f.serverCpuSeconds);
        std::printf(", \"server_cpu_ms_per_room_second\": %.3f",
                    f.serverCpuSeconds * 1000 / seconds / rooms);
        if (total.deliveries > 0) {
            std::printf(", \"server_cpu_s_per_million_deliveries\": %.3f",
                        f.serverCpuSeconds * 1e6 / static_cast<double>(total.deliveries));
        }
        // The cores each busy thread of the server kept busy, the busiest first.
        std::printf(", \"server_thread_cores\": [");
        for (std::size_t i = 0; i < f.serverThreadCpuSeconds.size(); ++i)
            std::printf("%s%.2f", i ? ", " : "", f.serverThreadCpuSeconds[i] / seconds);
        std::printf("]");
    }
    if (f.serverPeakRssKb >= 0) {
        std::printf(", \"server_peak_rss_kb\": %ld", f.serverPeakRssKb);
        if (total.clients > 0) {
            std::printf(
                ", \"server_peak_rss_kb_per_client\": %.2f",
                static_cast<double>(f.serverPeakRssKb) / static_cast<double>(total.clients));
        }
    }
    std::printf("}\n");
    std::fflush(stdout);
}

// A comma-separated list of positive room counts; empty when the text is not one.
std::vector<int> ParseSweep(const std::string& text) {
    std::vector<int> out;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        long n = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0' || n < 1 || n > 1000000)
            return {};
        out.push_back(static_cast<int>(n));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string server;
    int rooms = 0;
    double rate = 1;
    double seconds = 10;
    int serverPid = 0;
    int processes = 0;
    std::string target = "others";
    std::string sweep;
    double p99Bound = 10;
    LoadConfig config;
    CLI::App app{"foursets-load: load generator for foursets-server"};
    std::string serverList;
    auto* serverOption = app.add_option("--server", server, "the server, ws://HOST:PORT");
    auto* serversOption = app.add_option(
        "--servers", serverList,
        "several servers, ws://HOST:PORT,ws://HOST:PORT,...: the rooms are shared out among "
        "them, and each server's figures are printed before the total");
    serverOption->excludes(serversOption);
    auto* roomsOption =
        app.add_option("--rooms", rooms, "rooms of four clients")->check(CLI::Range(1, 1000000));
    auto* sweepOption = app.add_option(
        "--sweep", sweep,
        "room counts to run in turn (e.g. 100,200,400); stops at the first over the bound");
    roomsOption->excludes(sweepOption);
    app.add_option("--p99-ms", p99Bound, "with --sweep: the bound on the 99th percentile")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--rate", rate, "calls per second per client")
        ->check(CLI::Range(0.001, 10000.0))
        ->capture_default_str();
    app.add_option("--seconds", seconds, "seconds of sending")
        ->check(CLI::Range(0.1, 86400.0))
        ->capture_default_str();
    app.add_option("--server-pid", serverPid,
                   "the server's process id, for its CPU time and peak memory");
    app.add_option("--app-id", config.appId, "application id")->capture_default_str();
    app.add_option("--app-version", config.appVersion, "application version")
        ->capture_default_str();
    app.add_option("--threads", config.threads, "I/O threads per process")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    app.add_option("--processes", processes, "client processes (0: one per 9000 clients)")
        ->check(CLI::Range(0, 256));
    app.add_option("--target", target, "others, all or all_via_server")
        ->check(CLI::IsMember({"others", "all", "all_via_server"}))
        ->capture_default_str();
    app.add_option("--room-prefix", config.roomPrefix, "prefix of the room names")
        ->capture_default_str();
    app.add_flag("--server-run", config.serverRun,
                 "server-run rooms (a server started with --server-run): the clients play the "
                 "server's matches, at the pace of its --match-time-scale, instead of --rate");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 2;
    }
    std::vector<int> steps;
    if (!sweep.empty()) {
        steps = ParseSweep(sweep);
        if (steps.empty()) {
            std::cerr << "error: --sweep must be room counts separated by commas\n";
            return 2;
        }
    } else if (rooms > 0) {
        steps = {rooms};
    } else {
        std::cerr << "error: --rooms or --sweep is required\n";
        return 2;
    }
    std::vector<std::string> urls;
    if (!serverList.empty()) {
        std::istringstream in(serverList);
        std::string url;
        while (std::getline(in, url, ','))
            urls.push_back(url);
    } else if (!server.empty()) {
        urls = {server};
    } else {
        std::cerr << "error: --server or --servers is required\n";
        return 2;
    }
    config.rate = rate;
    config.seconds = seconds;
    config.target = target == "all"              ? fs::protocol::Target::All
                    : target == "all_via_server" ? fs::protocol::Target::AllViaServer
                                                 : fs::protocol::Target::Others;
    std::vector<LoadConfig> servers;
    for (const std::string& url : urls) {
        const std::string scheme = "ws://";
        std::string authority = url.rfind(scheme, 0) == 0 ? url.substr(scheme.size()) : "";
        authority = authority.substr(0, authority.find('/'));
        std::size_t colon = authority.rfind(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == authority.size()) {
            std::cerr << "error: a server must be ws://HOST:PORT: " << url << "\n";
            return 2;
        }
        LoadConfig one = config;
        one.host = authority.substr(0, colon);
        one.port = authority.substr(colon + 1);
        servers.push_back(one);
    }
    RaiseFileLimit();

    // Each server's line, when there are several, then the total's.
    auto run = [&](const std::vector<LoadConfig>& step, int count) {
        std::vector<LoadResult> each;
        RunFigures f = RunRooms(step, count, processes, serverPid, &each);
        if (f.started && step.size() > 1) {
            for (std::size_t k = 0; k < step.size(); ++k) {
                RunFigures one;
                one.total = each[k];
                const int first =
                    static_cast<int>(static_cast<long long>(count) * static_cast<long long>(k) /
                                     static_cast<long long>(step.size()));
                const int last =
                    static_cast<int>(static_cast<long long>(count) * static_cast<long long>(k + 1) /
                                     static_cast<long long>(step.size()));
                PrintFigures(last - first, seconds, one, urls[k]);
            }
        }
        return f;
    };
    if (sweep.empty()) {
        RunFigures f = run(servers, rooms);
        if (!f.started) {
            std::cerr << "error: cannot start a client process\n";
            return 1;
        }
        PrintFigures(rooms, seconds, f);
        return 0;
    }
    int capacity = 0;
    const std::string prefix = config.roomPrefix;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        std::vector<LoadConfig> step = servers;
        for (LoadConfig& one : step)
            one.roomPrefix = prefix + "-s" + std::to_string(i);
        RunFigures f = run(step, steps[i]);
        if (!f.started) {
            std::cerr << "error: cannot start a client process\n";
            return 1;
        }
        PrintFigures(steps[i], seconds, f);
        const bool within = f.total.errors == 0 && f.total.deliveries > 0 &&
                            fs::load::Quantile(f.total.histogram, 0.99) <= p99Bound;
        if (!within)
            break;
        capacity = steps[i];
        // The last step's clients leave the server before the next step connects.
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    std::printf("{\"sweep_p99_ms_bound\": %.3f, \"largest_rooms_within\": %d}\n", p99Bound,
                capacity);
    return 0;
}
