#include <array>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/CliSupport.h"
#include "app/Commands.h"
#include "platform/engine/Random.h"
#include "rules/BotLevel.h"
#include "rules/CardContent.h"
#include "rules/ClassicPlayout.h"
#include "rules/Seat.h"
#include "rules/StrongArrangement.h"

namespace fs {

namespace {

// The four levels of a --levels text ("strong,classic,classic,classic"), or an error text.
std::optional<std::array<BotLevel, 4>> ParseLevels(std::string_view text, std::string& error) {
    std::vector<std::string_view> names;
    for (std::size_t pos = 0;;) {
        std::size_t comma = text.find(',', pos);
        names.push_back(text.substr(pos, comma == std::string_view::npos ? comma : comma - pos));
        if (comma == std::string_view::npos)
            break;
        pos = comma + 1;
    }
    if (names.size() != 4) {
        error = "--levels needs four levels separated by commas, not '" + std::string(text) + "'";
        return std::nullopt;
    }
    std::array<BotLevel, 4> levels{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::optional<BotLevel> level = ParseBotLevel(names[i]);
        if (!level) {
            error = "--levels: unknown level '" + std::string(names[i]) + "' (classic or strong)";
            return std::nullopt;
        }
        levels[i] = *level;
    }
    return levels;
}

// Mean and spread of a stream of figures.
struct Running {
    long long n = 0;
    double mean = 0;
    double squares = 0;  // sum of squared deviations from the mean

    void Add(double x) {
        ++n;
        double d = x - mean;
        mean += d / static_cast<double>(n);
        squares += d * (x - mean);
    }
    // Half the width of the 95% confidence interval of the mean.
    double HalfWidth95() const {
        if (n < 2)
            return 0;
        return 1.96 * std::sqrt(squares / static_cast<double>(n - 1) / static_cast<double>(n));
    }
};

// Points taken and hands played, by level.
struct Tally {
    std::array<long long, 2> points{};
    std::array<long long, 2> played{};
};

// One deal played four times on the match model, the levels turned one seat further each time.
// `hands` and the seeds of the strong decisions are by seat in the trick tie order; a seat's
// play order at a level is made once.
Tally PlayDuplicate(const std::array<BotLevel, 4>& levels, const std::array<CardList, 4>& hands,
                    const std::array<std::uint64_t, 4>& decisionSeeds, int samples) {
    std::array<std::array<std::optional<CardList>, 2>, 4> orders;
    Tally tally;
    for (std::size_t turn = 0; turn < 4; ++turn) {
        std::array<CardList, kSeatCount> bySeat;
        std::array<BotLevel, 4> seated{};
        for (std::size_t seat = 0; seat < 4; ++seat) {
            seated[seat] = levels[(seat + turn) % 4];
            std::optional<CardList>& order = orders[seat][static_cast<std::size_t>(seated[seat])];
            if (!order) {
                order = ArrangeForLevel(seated[seat], hands[seat], static_cast<int>(seat),
                                        decisionSeeds[seat], samples);
            }
            bySeat[Index(kTrickTieOrder[seat])] = *order;
        }
        // A whole pack, dealt and arranged by the seats' own cards: the model takes it.
        const Result<SeatTotals> taken = PointsOfHand(bySeat);
        assert(taken.ok());
        for (std::size_t seat = 0; seat < 4; ++seat) {
            auto level = static_cast<std::size_t>(seated[seat]);
            tally.points[level] += (*taken)[Index(kTrickTieOrder[seat])];
            ++tally.played[level];
        }
    }
    return tally;
}

}  // namespace

// `foursets duel --hands N --seed S --levels L,L,L,L`: duplicate deals played by bot levels on
// the match model alone. Every deal is played four times with the levels turned one seat further
// each time, so each level plays every seat's cards; one JSON line of the points per hand of each
// level, the difference of the first level and the other with its 95% confidence interval (the
// deals are the independent draws), and the hands played per second.
int RunDuel(int argc, char** argv) {
    CLI::App app("Play duplicate deals between bot levels on the rules alone", "foursets duel");
    CommonOptions common;
    common.AddTo(app);
    int deals = 1000;
    std::optional<std::uint64_t> seed;
    std::string levelsText = "strong,classic,classic,classic";
    int samples = kStrongSamples;
    app.add_option("--hands", deals, "Number of deals; each is played four times, rotated")
        ->check(CLI::Range(1, 10000000))
        ->capture_default_str();
    app.add_option("--seed", seed, "Seed for a reproducible run");
    app.add_option("--levels", levelsText,
                   "The levels of the seats local, top, left, right: classic or strong")
        ->capture_default_str();
    app.add_option("--samples", samples, "Deals of the hidden cards per strong decision")
        ->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    if (int rc = ParseArguments(app, argc, argv); rc >= 0)
        return rc;
    std::string error;
    std::optional<std::array<BotLevel, 4>> levels = ParseLevels(levelsText, error);
    if (!levels) {
        PrintError(error);
        return 2;
    }
    common.Apply();
    LogSetup logs;
    logs.ForCommand(common.log);

    const std::uint64_t runSeed = seed ? *seed : Random().NextU64();
    Random rng(runSeed);
    const BotLevel first = (*levels)[0];
    std::optional<BotLevel> other;
    for (BotLevel level : *levels) {
        if (level != first)
            other = level;
    }
    CardList pack;
    for (const Card& c : CardContent::Pack())
        pack.push_back(&c);

    const auto wallStart = std::chrono::steady_clock::now();
    Tally total;
    Running difference;
    for (int deal = 0; deal < deals; ++deal) {
        for (std::size_t i = 0; i + 1 < pack.size(); ++i)
            std::swap(pack[i], pack[static_cast<std::size_t>(
                                   rng.Range(static_cast<int>(i), static_cast<int>(pack.size())))]);
        std::array<CardList, 4> hands;
        std::array<std::uint64_t, 4> decisionSeeds{};
        for (std::size_t seat = 0; seat < 4; ++seat) {
            auto from = pack.begin() + static_cast<std::ptrdiff_t>(seat * 13);
            hands[seat] = CardList(from, from + 13);
            decisionSeeds[seat] = rng.NextU64();
        }
        const Tally dealt = PlayDuplicate(*levels, hands, decisionSeeds, samples);
        for (std::size_t level = 0; level < 2; ++level) {
            total.points[level] += dealt.points[level];
            total.played[level] += dealt.played[level];
        }
        if (other) {
            auto a = static_cast<std::size_t>(first);
            auto b = static_cast<std::size_t>(*other);
            difference.Add(
                static_cast<double>(dealt.points[a]) / static_cast<double>(dealt.played[a]) -
                static_cast<double>(dealt.points[b]) / static_cast<double>(dealt.played[b]));
        }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    auto perHand = [&](BotLevel level) {
        auto l = static_cast<std::size_t>(level);
        return static_cast<double>(total.points[l]) / static_cast<double>(total.played[l]);
    };
    nlohmann::ordered_json out;
    out["deals"] = deals;
    out["hands"] = 4LL * deals;
    out["seed"] = runSeed;
    out["levels"] = nlohmann::ordered_json::array();
    for (BotLevel level : *levels)
        out["levels"].push_back(BotLevelName(level));
    out["samples"] = samples;
    nlohmann::ordered_json perLevel;
    perLevel[std::string(BotLevelName(first))] = perHand(first);
    if (other)
        perLevel[std::string(BotLevelName(*other))] = perHand(*other);
    out["points_per_hand"] = perLevel;
    if (other) {
        nlohmann::ordered_json diff;
        diff["of"] = std::string(BotLevelName(first)) + "-" + std::string(BotLevelName(*other));
        diff["mean"] = difference.mean;
        diff["ci95"] = {difference.mean - difference.HalfWidth95(),
                        difference.mean + difference.HalfWidth95()};
        out["difference"] = diff;
        out["ratio"] = perHand(first) / perHand(*other);
    }
    out["hands_per_second"] = wall > 0 ? 4.0 * deals / wall : 0.0;
    std::printf("%s\n", out.dump().c_str());
    return 0;
}

}  // namespace fs
