// The simulator's two ways to play a match: on the model alone and on the table scene. For the
// same seed they must deal, score, rank and pay alike.
#include <gtest/gtest.h>

#include "app/SimMatch.h"
#include "match/MatchFixture.h"
#include "rules/BotLevel.h"

namespace fs {
namespace {

std::vector<SimMatch> PlayMatches(std::uint64_t seed, bool onTable, int count,
                                  BotLevel level = BotLevel::Classic) {
    Random::SeedDefault(seed);
    CloudService::ResetCache();
    std::vector<SimMatch> out;
    {
        std::unique_ptr<GameSession> session = GameSession::OpenInMemory();
        session->Load();
        EXPECT_TRUE(session->driver().RunUntil(GameSession::AtMainMenu, 60));
        StoreBotLevel(level);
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

void ExpectAlike(const SimMatch& a, const SimMatch& b) {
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

TEST(SimPaths, ModelAndTableDealScoreRankAndPayAlike) {
    for (std::uint64_t seed : {3u, 11u, 2024u}) {
        const std::vector<SimMatch> model = PlayMatches(seed, false, 2);
        const std::vector<SimMatch> table = PlayMatches(seed, true, 2);
        ASSERT_EQ(model.size(), 2u);
        ASSERT_EQ(table.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " match " + std::to_string(i + 1));
            ExpectAlike(model[i], table[i]);
        }
        // The second match starts from the coins the first left.
        EXPECT_EQ(model[1].coinsBefore, model[0].coinsAfter);
    }
}

// Strong bots draw the seeds of their decisions from the game's source, and both ways draw
// alike: the seed alone fixes the match.
TEST(SimPaths, StrongBotsPlayAlikeBothWays) {
    const std::vector<SimMatch> model = PlayMatches(5, false, 1, BotLevel::Strong);
    const std::vector<SimMatch> table = PlayMatches(5, true, 1, BotLevel::Strong);
    const std::vector<SimMatch> classic = PlayMatches(5, false, 1, BotLevel::Classic);
    ASSERT_EQ(model.size(), 1u);
    ASSERT_EQ(table.size(), 1u);
    ExpectAlike(model[0], table[0]);
    // The first deal is the same; the bots' play is not.
    EXPECT_EQ(model[0].deals[0], classic[0].deals[0]);
    EXPECT_NE(model[0].handPoints, classic[0].handPoints);
}

using TableModel = test::MatchFixture;

TEST_F(TableModel, AWholeMatchOnTheTableKeepsTheModelInStep) {
    ui().PlayNowButton();
    ASSERT_TRUE(PlayToFinish());
    const MatchState& m = game().Model();
    EXPECT_TRUE(m.IsOver());
    EXPECT_EQ(m.Fault(), "");
    EXPECT_EQ(m.HandsPlayed(), game().m_gameCount);
    EXPECT_EQ(log.Texts("match step refused").size(), 0u);
}

}  // namespace
}  // namespace fs
