/*
 * Checks how Log joins mixed values into one line and how registered sinks filter lines by level.
 */
#include <gtest/gtest.h>

#include "platform/engine/Log.h"

namespace fs {
namespace {

TEST(LogLines, PiecesJoinIntoTheGamesTexts) {
    EXPECT_EQ(Log::Join("SORT 1 ", 3, " ", 10), "SORT 1 3 10");
    EXPECT_EQ(Log::Join("speed ", 2.5, " ", 0.5f, " ", true), "speed 2.5 0.5 True");
    EXPECT_EQ(Log::Join("SetPlayCard HATA ", size_t{3}, " ", -2), "SetPlayCard HATA 3 -2");
}

TEST(LogLines, SinksTakeLinesAtTheirLevel) {
    // Needs a process with no other sink registered: a level counts as enabled only while some
    // sink takes it, so at the end even Error is off.
    EXPECT_FALSE(Log::Enabled(LogLevel::Debug));
    MemoryLogSink all(LogLevel::Debug), errors(LogLevel::Error);
    Log::AddSink(&all);
    Log::AddSink(&errors);
    Log::Debug("REST DECK");
    Log::Error("ERRR Contains");
    // The sinks are locals registered by address, so they must be removed before they go out of
    // scope.
    Log::RemoveSink(&all);
    Log::RemoveSink(&errors);
    Log::Debug("unseen");

    EXPECT_EQ(all.Texts(), (std::vector<std::string>{"REST DECK", "ERRR Contains"}));
    EXPECT_EQ(errors.Texts(), (std::vector<std::string>{"ERRR Contains"}));
    EXPECT_EQ(all.Lines()[1].level, LogLevel::Error);
    EXPECT_EQ(all.Count("REST", true), 1);
    EXPECT_FALSE(Log::Enabled(LogLevel::Error));
}

}  // namespace
}  // namespace fs
