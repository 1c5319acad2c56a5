// A foursets-server started by a benchmark on a free port, killed when this goes. The server's
// first line names its port; the rest of its output is drained so that it never blocks.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

struct ServerChild {
    pid_t pid = -1;
    int port = 0;

    ServerChild(const std::string& path, const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0)
            std::exit(1);
        pid = fork();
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
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        port = std::atoi(line.substr(line.rfind(':') + 1).c_str());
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
