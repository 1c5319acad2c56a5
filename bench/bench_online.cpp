// Online play through a real foursets-server on 127.0.0.1: four `foursets play-online`
// processes play whole matches at a time scale. Prints, per run and as medians: the real time
// from the fourth arrival to the last device's first dealt card, the calls and argument bytes
// the four devices sent, and the real time of the whole match against its game time divided by
// the scale.
//
//   bench_online [--runs N] [--time-scale X]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "net/ChildServer.h"

namespace {
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::string scale = "50";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--time-scale") == 0)
            scale = argv[i + 1];
    }
    fs::testing::ChildServer server;
    std::string error;
    if (!server.Start({}, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    // The baseline of a match's time: its game time divided by the scale, what it would take
    // with no cost of its own beyond the game's waits.
    std::vector<double> dealDelays, calls, bytes, matchSeconds, scaledGameSeconds;
    for (int r = 0; r < runs; ++r) {
        const auto dir = std::filesystem::temp_directory_path() /
                         ("foursets-bench-online-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        const std::string room = "bench" + std::to_string(r);
        std::vector<FILE*> pipes;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 4; ++i) {
            const std::string data = (dir / std::to_string(i)).string();
            std::filesystem::create_directories(data);
            const std::string cmd = "'" + std::string(FOURSETS_GAME_PATH) +
                                    "' play-online --server " + server.url() + " --time-scale " +
                                    scale + " --data-dir '" + data + "' " +
                                    (i == 0 ? "--create " : "--join ") + room;
            pipes.push_back(::popen(cmd.c_str(), "r"));
        }
        double fullAt = 0, lastDeal = 0, runCalls = 0, runBytes = 0;
        bool ok = true;
        for (FILE* p : pipes) {
            std::string out;
            char buf[4096];
            while (p && std::fgets(buf, sizeof buf, p))
                out += buf;
            ok = p && ::pclose(p) == 0 && ok;
            nlohmann::json line = nlohmann::json::parse(out, nullptr, false);
            if (line.is_discarded() || !line.contains("calls_sent")) {
                ok = false;
                continue;
            }
            if (line.contains("full_at")) {
                fullAt = line["full_at"].get<double>();
                scaledGameSeconds.push_back(line["game_seconds"].get<double>() / std::stod(scale));
            }
            lastDeal = std::max(lastDeal, line.value("first_deal_at", 0.0));
            runCalls += line["calls_sent"].get<double>();
            runBytes += line["bytes_sent"].get<double>();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::filesystem::remove_all(dir);
        if (!ok) {
            std::fprintf(stderr, "error: run %d did not finish on every device\n", r + 1);
            return 1;
        }
        dealDelays.push_back((lastDeal - fullAt) * 1000);
        calls.push_back(runCalls);
        bytes.push_back(runBytes);
        matchSeconds.push_back(seconds);
        std::printf("run %d: full->first deal %.1f ms, calls %.0f, bytes %.0f, match %.2f s\n",
                    r + 1, dealDelays.back(), runCalls, runBytes, seconds);
    }
    nlohmann::ordered_json summary;
    summary["runs"] = runs;
    summary["time_scale"] = std::stod(scale);
    summary["median_full_to_first_deal_ms"] = Median(dealDelays);
    summary["median_calls_per_match"] = Median(calls);
    summary["median_bytes_per_match"] = Median(bytes);
    summary["median_match_seconds"] = Median(matchSeconds);
    summary["median_game_seconds_scaled"] = Median(scaledGameSeconds);
    summary["ratio_match_to_scaled_game_time"] =
        Median(matchSeconds) / std::max(1e-9, Median(scaledGameSeconds));
    std::printf("%s\n", summary.dump().c_str());
    return 0;
}
