#include "app/SimMatch.h"

#include <array>

#include "app/AutoPlayer.h"
#include "app/GameSession.h"
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "match/MatchHooks.h"
#include "platform/engine/Random.h"
#include "platform/engine/Widgets.h"
#include "profile/CloudService.h"
#include "profile/MatchRecord.h"
#include "rules/BotLevel.h"
#include "rules/MatchDriver.h"
#include "rules/MatchState.h"
#include "screens/UIManager.h"
#include "seats/Player.h"

namespace fs {

namespace {

constexpr int kOfflineFee = 1500;
// Virtual seconds a match may take before the run is called stuck.
constexpr double kMatchLimit = 24 * 3600;
constexpr double kStartLimit = 600;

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
    GameManager& gm = *GameManager::m_instance;
    const MatchState& m = gm.Model();
    for (Seat s : kPlayOrder) {
        const Player* p = GameManager::OwnPlayerAt(s);
        out.names[Index(s)] = p->m_playerNickname;
        out.totals[Index(s)] = gm.TotalOf(p);
    }
    for (int h = 1; h <= m.HandsPlayed(); ++h) {
        SeatTotals points{};
        for (Seat s : kPlayOrder)
            points[Index(s)] = gm.HandPointsOf(GameManager::OwnPlayerAt(s), h);
        out.handPoints.push_back(points);
    }
    // The ranking the table settled with (the match's, in the dealing device's tie order).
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
    out.deals.reserve(kMaxHands);
    out.handPoints.reserve(kMaxHands);
    RecordProfileBefore(out);
    out.fee = kOfflineFee;
    // The names the table gives: the profile's for the local seat, CPU 1 to 3 to the bots on
    // the right, top and left.
    out.names = {CloudService::m_nickname, "CPU 1", "CPU 2", "CPU 3"};
    if (MatchLedger* ledger = MatchLedger::Current())
        ledger->TakeEntranceFee(out.fee);

    // The player arranges and plays automatically against three bots; the driver draws from
    // the game's random source in the table's order, so --table replays the same match.
    DriverConfig config;
    config.mode = GameMode::Offline;
    config.entranceFee = out.fee;
    config.botLevel = StoredBotLevel();
    config.control = {SeatControl::Auto, SeatControl::Bot, SeatControl::Bot, SeatControl::Bot};
    config.speed = static_cast<float>(CloudService::m_gameSpeed);
    MatchDriver driver(config, &Random::Default());
    while (driver.RunToNextEvent()) {
        for (const MatchEvent& e : driver.Events()) {
            if (e.kind == EventKind::Dealt) {
                std::array<CardRow<kHandSize>, kSeatCount>& deal = out.deals.emplace_back();
                for (Seat s : kPlayOrder)
                    deal[Index(s)] = driver.State().Cards(s).hand;
            } else if (e.kind == EventKind::HandOver) {
                out.handPoints.push_back(driver.State().HandPoints(e.hand));
            }
        }
        driver.ClearEvents();
    }
    if (!driver.IsOver())
        return std::nullopt;  // a fault of the driver itself; its checks name it in tests
    out.totals = driver.State().Totals();
    out.ranking = driver.State().Ranking();
    out.settlement = driver.LocalSettlement();
    RecordSettlement(out.settlement, GameMode::Offline, out.fee, nullptr);
    out.gameSeconds = driver.Time();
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
            const MatchState& m = gm->Model();
            if (m.Phase() == MatchPhase::Arrange &&
                static_cast<int>(out.deals.size()) == m.HandsPlayed()) {
                std::array<CardRow<kHandSize>, kSeatCount>& deal = out.deals.emplace_back();
                for (Seat s : kPlayOrder)
                    deal[Index(s)] = m.Cards(s).hand;
            }
            if (ui->FinishShown())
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
