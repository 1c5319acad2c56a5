// The floor under a relayed delivery: the CPU time the sending process spends to put one small
// frame (the size of a relayed `rpc` frame with its WebSocket header) on a loopback TCP
// connection with TCP_NODELAY, read by a thread on another core.
//
// Cases, each as CPU microseconds of the writing thread per frame (CLOCK_THREAD_CPUTIME_ID,
// with the user and system parts from getrusage), the median of several runs:
//   write        one write() per frame
//   writev N     one writev() of N frames gathered (N = 2, 4, 8)
//   write K      one write() per frame to K connections in turn (K = 8, 64)
// each paced (the writer sleeps between rounds, so the reader has gone back to waiting and
// every round wakes it, as a relay's receivers are woken; the CPU of the same sleeps without
// writes is measured alone and taken off) and flat out (back to back, the reader always busy).
//
// Usage: bench_send_floor [--frame-bytes B] [--rounds R] [--runs N] [--writer-core C]
//                         [--reader-core C] [--gap-us U]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    std::size_t frameBytes = 69;  // {"args":[19 digits],"method":"load","sender":1,"t":"rpc"} + 2
    int rounds = 20000;
    int runs = 5;
    int writerCore = 13;
    int readerCore = 12;
    int gapMicros = 30;
};

[[noreturn]] void Die(const char* what) {
    std::perror(what);
    std::exit(1);
}

void Pin(int core) {
    if (core < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct UserSystem {
    double user = 0;
    double system = 0;
};

UserSystem ThreadUsage() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    auto s = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return {s(u.ru_utime), s(u.ru_stime)};
}

void SleepMicros(int us) {
    timespec t{0, static_cast<long>(us) * 1000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// K loopback connections: the writer's ends (TCP_NODELAY) and the reader's ends.
struct Connections {
    std::vector<int> writers;
    std::vector<int> readers;
};

Connections Connect(int k) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        Die("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 128) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        Die("listen");
    Connections c;
    for (int i = 0; i < k; ++i) {
        const int w = socket(AF_INET, SOCK_STREAM, 0);
        if (w < 0 || connect(w, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            Die("connect");
        const int one = 1;
        setsockopt(w, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int r = accept(listener, nullptr, nullptr);
        if (r < 0)
            Die("accept");
        c.writers.push_back(w);
        c.readers.push_back(r);
    }
    close(listener);
    return c;
}

// Reads every connection until `stop`, on its own core, waiting in epoll like a client does.
void Read(const std::vector<int>& fds, int core, const std::atomic<bool>& stop) {
    Pin(core);
    const int ep = epoll_create1(0);
    for (int fd : fds) {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = fd;
        epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
    }
    std::vector<char> buffer(1 << 16);
    epoll_event events[64];
    while (!stop.load(std::memory_order_relaxed)) {
        const int n = epoll_wait(ep, events, 64, 20);
        for (int i = 0; i < n; ++i) {
            while (recv(events[i].data.fd, buffer.data(), buffer.size(), MSG_DONTWAIT) > 0) {
            }
        }
    }
    close(ep);
}

struct Case {
    std::string name;
    int batch = 1;        // frames gathered in one writev
    int connections = 1;  // written in turn, one write each per round
    bool paced = true;
};

struct Figure {
    double cpu = 0;  // µs per frame
    double user = 0;
    double system = 0;
};

// One run of a case: `rounds` rounds, each writing to every connection once (`batch` frames).
Figure RunOnce(const Case& c, const Options& o, const Connections& conns,
               const std::vector<char>& frames) {
    std::vector<iovec> iov(static_cast<std::size_t>(c.batch));
    for (int i = 0; i < c.batch; ++i) {
        iov[static_cast<std::size_t>(i)].iov_base =
            const_cast<char*>(frames.data() + static_cast<std::size_t>(i) * o.frameBytes);
        iov[static_cast<std::size_t>(i)].iov_len = o.frameBytes;
    }
    const std::size_t roundBytes = o.frameBytes * static_cast<std::size_t>(c.batch);
    auto loop = [&](bool write) {
        const double cpu0 = ThreadCpuSeconds();
        const UserSystem u0 = ThreadUsage();
        for (int r = 0; r < o.rounds; ++r) {
            if (write) {
                for (int k = 0; k < c.connections; ++k) {
                    const int fd = conns.writers[static_cast<std::size_t>(k)];
                    const ssize_t n = c.batch == 1 ? ::write(fd, frames.data(), o.frameBytes)
                                                   : ::writev(fd, iov.data(), c.batch);
                    if (n != static_cast<ssize_t>(roundBytes))
                        Die("write");
                }
            }
            if (c.paced)
                SleepMicros(o.gapMicros);
        }
        const UserSystem u1 = ThreadUsage();
        return std::pair{ThreadCpuSeconds() - cpu0,
                         UserSystem{u1.user - u0.user, u1.system - u0.system}};
    };
    auto [cpu, usage] = loop(true);
    if (c.paced) {
        auto [idleCpu, idleUsage] = loop(false);
        cpu -= idleCpu;
        usage.user -= idleUsage.user;
        usage.system -= idleUsage.system;
    }
    const double frameCount = static_cast<double>(o.rounds) * c.batch * c.connections;
    return {cpu / frameCount * 1e6, usage.user / frameCount * 1e6, usage.system / frameCount * 1e6};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const long v = std::strtol(argv[i + 1], nullptr, 10);
        if (a == "--frame-bytes")
            o.frameBytes = static_cast<std::size_t>(v);
        else if (a == "--rounds")
            o.rounds = static_cast<int>(v);
        else if (a == "--runs")
            o.runs = static_cast<int>(v);
        else if (a == "--writer-core")
            o.writerCore = static_cast<int>(v);
        else if (a == "--reader-core")
            o.readerCore = static_cast<int>(v);
        else if (a == "--gap-us")
            o.gapMicros = static_cast<int>(v);
        else {
            std::fprintf(stderr, "error: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);  // sleeps of the pacing as short as asked
    Pin(o.writerCore);

    std::vector<Case> cases;
    for (bool paced : {true, false}) {
        const std::string how = paced ? "paced" : "flat out";
        cases.push_back({"write, " + how, 1, 1, paced});
        for (int n : {2, 4, 8})
            cases.push_back({"writev " + std::to_string(n) + ", " + how, n, 1, paced});
        for (int k : {8, 64})
            cases.push_back({"write to " + std::to_string(k) + " in turn, " + how, 1, k, paced});
    }

    std::vector<char> frames(o.frameBytes * 8, 'x');
    std::printf(
        "frame %zu bytes, %d rounds a run, median of %d runs, writer on core %d, "
        "reader on core %d, paced with %d us sleeps\n",
        o.frameBytes, o.rounds, o.runs, o.writerCore, o.readerCore, o.gapMicros);
    std::printf("%-34s %12s %10s %10s\n", "case", "cpu us/frame", "user", "system");
    for (const Case& c : cases) {
        const Connections conns = Connect(c.connections);
        std::atomic<bool> stop{false};
        std::thread reader(Read, std::cref(conns.readers), o.readerCore, std::cref(stop));
        std::vector<double> cpu, user, system;
        for (int r = 0; r < o.runs; ++r) {
            const Figure f = RunOnce(c, o, conns, frames);
            cpu.push_back(f.cpu);
            user.push_back(f.user);
            system.push_back(f.system);
        }
        stop = true;
        reader.join();
        for (int fd : conns.writers)
            close(fd);
        for (int fd : conns.readers)
            close(fd);
        std::printf("%-34s %12.2f %10.2f %10.2f\n", c.name.c_str(), Median(cpu), Median(user),
                    Median(system));
        std::fflush(stdout);
    }
    return 0;
}
