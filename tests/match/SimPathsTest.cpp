// The simulator's two ways to play a match: on the model alone and on the table scene. For the
// same seed they must deal, score, rank and pay alike.
#include <gtest/gtest.h>

#include "app/SimMatch.h"
#include "match/MatchFixture.h"
#include "match/Settlement.h"

namespace fs {
namespace {

std::vector<SimMatch> PlayMatches(std::uint64_t seed, bool onTable, int count) {
    Random::SeedDefault(seed);
    CloudService::ResetCache();
    std::vector<SimMatch> out;
    {
        std::unique_ptr<GameSession> session = GameSession::OpenInMemory();
        session->Load();
        EXPECT_TRUE(session->driver().RunUntil(GameSession::AtMainMenu, 60));
        for (int i = 0; i < count; ++i) {
            std::string error;
            std::optional<SimMatch> m =
                onTable ? PlaySceneMatch(*session, &error) : PlayModelMatch(*session);
            EXPECT_TRUE(m) << error;
            if (!m)
                break;
            out.push_back(*m);
        }
    }
    CloudService::ResetCache();
    Random::ReseedDefaultFromSystem();
    return out;
}

TEST(SimPaths, ModelAndTableDealScoreRankAndPayAlike) {
    for (std::uint64_t seed : {3u, 11u, 2024u}) {
        const std::vector<SimMatch> model = PlayMatches(seed, false, 2);
        const std::vector<SimMatch> table = PlayMatches(seed, true, 2);
        ASSERT_EQ(model.size(), 2u);
        ASSERT_EQ(table.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const SimMatch& a = model[i];
            const SimMatch& b = table[i];
            SCOPED_TRACE("seed " + std::to_string(seed) + " match " + std::to_string(i + 1));
            ASSERT_EQ(a.deals.size(), b.deals.size());
            for (size_t h = 0; h < a.deals.size(); ++h)
                EXPECT_EQ(a.deals[h], b.deals[h]) << "hand " << h + 1;
            EXPECT_EQ(a.handPoints, b.handPoints);
            EXPECT_EQ(a.totals, b.totals);
            EXPECT_EQ(a.ranking, b.ranking);
            EXPECT_EQ(a.names, b.names);
            EXPECT_EQ(a.settlement, b.settlement);
            EXPECT_EQ(a.coinsBefore, b.coinsBefore);
            EXPECT_EQ(a.coinsAfter, b.coinsAfter);
            EXPECT_EQ(a.experienceGained, b.experienceGained);
            EXPECT_EQ(a.won, b.won);
            EXPECT_EQ(a.lost, b.lost);
            EXPECT_NEAR(a.gameSeconds, b.gameSeconds, 1e-6);
        }
        // The second match starts from the coins the first left.
        EXPECT_EQ(model[1].coinsBefore, model[0].coinsAfter);
    }
}

using TableModel = test::MatchFixture;

TEST_F(TableModel, AWholeMatchOnTheTableKeepsTheModelInStep) {
    ui().PlayNowButton();
    ASSERT_TRUE(PlayToFinish());
    const MatchState& m = game().m_match;
    EXPECT_TRUE(game().m_matchInStep);
    EXPECT_TRUE(m.IsOver());
    EXPECT_EQ(m.Fault(), "");
    EXPECT_EQ(m.HandsPlayed(), game().m_gameCount);
    for (Seat s : kPlayOrder) {
        const Player& p = *game().PlayerAt(s);
        EXPECT_EQ(m.Totals()[Index(s)], TotalOf(p)) << SeatName(s);
        for (int h = 1; h <= m.HandsPlayed(); ++h)
            EXPECT_EQ(m.HandPoints(h)[Index(s)], p.m_score[static_cast<size_t>(h)]);
    }
    EXPECT_EQ(log.Texts("match model left").size(), 0u);
}

}  // namespace
}  // namespace fs
