#include "app/SimMatch.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "app/AutoPlayer.h"
#include "app/GameSession.h"
#include "cards/CardContent.h"
#include "cards/CardManager.h"
#include "cards/Deal.h"
#include "match/ClassicPlayout.h"
#include "match/GameManager.h"
#include "match/MatchHooks.h"
#include "match/MatchState.h"
#include "match/Settlement.h"
#include "platform/engine/Random.h"
#include "platform/engine/Widgets.h"
#include "profile/CloudService.h"
#include "profile/MatchRecord.h"
#include "screens/UIManager.h"
#include "seats/BotLevel.h"
#include "seats/Player.h"
#include "seats/StrongArrangement.h"

namespace fs {

namespace {

constexpr int kOfflineFee = 1500;
// Virtual seconds a match may take before the run is called stuck.
constexpr double kMatchLimit = 24 * 3600;
constexpr double kStartLimit = 600;

// The table's waits of an offline hand (seconds): a card into each hand every 0.25 s, the
// drivers 0.5 s after the 13th, the ready panel 5 s after the deal; a bot plays 0.5 s after
// its turn; the arrow shows 4 s; the scoreboard 7 s.
constexpr double kDriversStart = 13 * 0.25 + 0.5;
constexpr double kReadyPanel = 4 + 1;
constexpr double kBotPlay = 0.5;
constexpr double kArrow = 4;
constexpr double kScoreboard = 7;

CardList PackRecords() {
    CardList pack;
    for (const Card& c : CardContent::Pack())
        pack.push_back(&c);
    return pack;
}

}  // namespace

void RecordProfileBefore(SimMatch& out) {
    out.coinsBefore = static_cast<long long>(CloudService::m_coin);
    out.experienceGained = static_cast<long long>(CloudService::m_experience);
}

void RecordProfileAfter(SimMatch& out) {
    out.coinsAfter = static_cast<long long>(CloudService::m_coin);
    out.experienceGained =
        static_cast<long long>(CloudService::m_experience) - out.experienceGained;
    out.won = static_cast<long long>(CloudService::m_won);
    out.lost = static_cast<long long>(CloudService::m_lost);
}

void ReadFinishedTable(SimMatch& out, GameMode mode) {
    CardManager& cm = *CardManager::m_instance;
    GameManager& gm = *GameManager::m_instance;
    for (Seat s : kPlayOrder) {
        const Player& p = *GameManager::OwnPlayerAt(s);
        out.names[Index(s)] = p.m_playerNickname;
        out.totals[Index(s)] = TotalOf(p);
    }
    for (size_t h = 1; h < cm.m_player->m_score.size(); ++h) {
        SeatTotals points{};
        for (Seat s : kPlayOrder)
            points[Index(s)] = GameManager::OwnPlayerAt(s)->m_score[h];
        out.handPoints.push_back(points);
    }
    // The ranking the table settled with (the model's, in the dealing device's tie order).
    const std::vector<Player*> ranking = gm.Ranking();
    for (size_t r = 0; r < ranking.size() && r < kSeatCount; ++r)
        out.ranking[r] = GameManager::OwnSeatOf(ranking[r]).value_or(Seat::Local);
    int localPoints = 0;
    for (const SeatTotals& h : out.handPoints)
        localPoints += h[Index(Seat::Local)];
    out.fee = gm.m_entenceFee;
    out.settlement = SettleLocal(out.ranking, localPoints, mode, out.fee);
}

std::optional<SimMatch> PlayModelMatch(GameSession& session) {
    if (CloudService::m_coin < kOfflineFee)
        return std::nullopt;
    SimMatch out;
    RecordProfileBefore(out);
    out.fee = kOfflineFee;
    // The names the table gives: the profile's for the local seat, CPU 1 to 3 to the bots on
    // the right, top and left.
    out.names = {CloudService::m_nickname, "CPU 1", "CPU 2", "CPU 3"};
    if (MatchLedger* ledger = MatchLedger::Current())
        ledger->TakeEntranceFee(out.fee);

    static const CardList pack = PackRecords();
    const double speed = static_cast<float>(CloudService::m_gameSpeed);
    Random& rng = Random::Default();
    const BotLevel level = StoredBotLevel();
    MatchState match;
    double seconds = 0;
    while (!match.IsOver()) {
        if (match.HandsPlayed() > 0)
            seconds += kScoreboard;
        std::array<CardList, kSeatCount> deal = DealRandom(pack, rng);
        // Each bot arranges and declares ready 0.5 to 1.5 s after the drivers start; the
        // player presses ready when the panel shows. The loop starts when all four are ready.
        // The bots start in the trick tie order, each drawing its wait and, at the strong
        // level, the seed of its decision.
        float lastBot = 0;
        std::array<std::uint64_t, kSeatCount> seeds{};
        for (std::size_t bot = 1; bot < kTrickTieOrder.size(); ++bot) {
            lastBot = std::max(lastBot, rng.Range(0.5f, 1.5f));
            if (level == BotLevel::Strong)
                seeds[bot] = rng.NextU64();
        }
        seconds += std::max(kReadyPanel, kDriversStart + lastBot);
        Result<> dealt = match.Deal(deal);
        Result<> played = dealt;
        if (dealt && level == BotLevel::Classic) {
            played = PlayClassicHand(match);
        } else if (dealt) {
            // The player arranges automatically; the bots play the strong arrangement.
            std::array<CardList, kSeatCount> orders;
            for (std::size_t rank = 0; rank < kTrickTieOrder.size(); ++rank) {
                const Seat seat = kTrickTieOrder[rank];
                const CardList& hand = deal[Index(seat)];
                orders[Index(seat)] = seat == Seat::Local
                                          ? CardManager::GetSortedCards(hand)
                                          : ArrangeForLevel(level, hand, static_cast<int>(rank),
                                                            seeds[rank], kStrongSamples);
            }
            played = PlayArrangedHand(match, orders);
        }
        if (!played)
            return std::nullopt;  // a fault of the model itself; its checks name it in tests
        // A trick: four turns after a speed wait each, three of them bots, the comparison after
        // another speed wait, then the arrow.
        seconds += 4 * (5 * speed + 3 * kBotPlay + kArrow);
        out.deals.push_back(std::move(deal));
        out.handPoints.push_back(match.HandPoints(match.HandsPlayed()));
    }
    out.totals = match.Totals();
    out.ranking = match.Ranking();
    out.settlement = match.LocalSettlement(GameMode::Offline, out.fee);
    RecordSettlement(out.settlement, GameMode::Offline, out.fee, nullptr);
    out.gameSeconds = seconds;
    // The reports complete on the next frame.
    session.driver().Step(0);
    RecordProfileAfter(out);
    return out;
}

std::optional<SimMatch> PlaySceneMatch(GameSession& session, std::string* error) {
    if (CloudService::m_coin < kOfflineFee)
        return std::nullopt;
    SimMatch out;
    RecordProfileBefore(out);
    const double t0 = session.scene().time().time;
    UIManager::m_instance->PlayNowButton();
    AutoPlayer player;
    const bool finished = session.driver().RunUntil(
        [&] {
            UIManager* ui = UIManager::m_instance;
            GameManager* gm = GameManager::m_instance;
            if (!ui || !gm)
                return false;
            // A new deal: every seat still holds it in dealt order.
            const MatchState& m = gm->m_match;
            if (m.Phase() == MatchPhase::Arrange &&
                static_cast<int>(out.deals.size()) == m.HandsPlayed()) {
                std::array<CardList, kSeatCount> deal;
                for (Seat s : kPlayOrder) {
                    const auto held = m.Cards(s).hand.view();
                    deal[Index(s)] = CardList(held.begin(), held.end());
                }
                out.deals.push_back(std::move(deal));
            }
            if (ui->m_finishGamePanel->activeSelf())
                return true;
            player.Press();
            return false;
        },
        kMatchLimit);
    if (!finished) {
        if (error)
            *error = "the match did not finish";
        return std::nullopt;
    }
    out.gameSeconds = session.scene().time().time - t0;
    ReadFinishedTable(out, GameMode::Offline);
    RecordProfileAfter(out);

    // Home: the scene reloads to the main menu.
    UIManager::m_instance->HomeButton();
    const int reloads = session.scene().reloadCount();
    if (!session.driver().RunUntil(
            [&] { return session.scene().reloadCount() > reloads && GameSession::AtMainMenu(); },
            kStartLimit)) {
        if (error)
            *error = "the main menu did not come back";
        return std::nullopt;
    }
    return out;
}

}  // namespace fs
