/*
 * Runs one set of checks, ExerciseStore, against both the in-memory and the SQLite settings, so
 * the two must behave alike. The SQLite test then reopens its file to show that values persist,
 * and a last test covers a path that cannot be opened.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/local/SqliteSettings.h"

namespace fs {
namespace {

// The process id keeps parallel runs apart, and clearing the folder first stops an earlier run's
// values from leaking in.
std::string TempFile(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("foursets-settings-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return (dir / "settings.db").string();
}

void ExerciseStore(LocalSettings& s) {
    EXPECT_EQ(s.GetInt("LASTREWARD"), 0);
    EXPECT_EQ(s.GetString("LASTREWARD"), "");
    EXPECT_FALSE(s.HasKey("k"));
    // Whole numbers and text under one key are held apart: after these writes "k" gives both -3
    // and "week".
    s.SetInt("k", 17);
    s.SetString("k", "week");
    s.SetInt("k", -3);
    EXPECT_EQ(s.GetInt("k"), -3);
    EXPECT_EQ(s.GetString("k"), "week");
    EXPECT_TRUE(s.HasKey("k"));
    // Text with quotes and SQL must come back unchanged, not be run as a statement.
    s.SetString("quote", "it's \"x\"; DROP TABLE settings_int;");
    EXPECT_EQ(s.GetString("quote"), "it's \"x\"; DROP TABLE settings_int;");
    s.DeleteKey("k");
    EXPECT_FALSE(s.HasKey("k"));
    EXPECT_EQ(s.GetInt("k"), 0);
}

TEST(Settings, MemoryStore) {
    MemorySettings s;
    ExerciseStore(s);
}

TEST(Settings, SqliteStoreBehavesTheSameAndPersists) {
    std::string path = TempFile("persist");
    std::string error;
    {
        auto s = SqliteSettings::Open(path, &error);
        ASSERT_TRUE(s) << error;
        ExerciseStore(*s);
        s->SetInt("day", 17);
        s->SetString("name", "Ada");
    }
    {
        // The first store closed with its scope, so these values can only come from the file.
        auto again = SqliteSettings::Open(path, &error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(again->GetInt("day"), 17);
        EXPECT_EQ(again->GetString("name"), "Ada");
        EXPECT_EQ(again->GetString("quote"), "it's \"x\"; DROP TABLE settings_int;");
    }
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

TEST(Settings, UnusablePathIsAnError) {
    std::string error;
    auto s = SqliteSettings::Open("/nonexistent-dir/for/sure/settings.db", &error);
    EXPECT_FALSE(s);
    EXPECT_NE(error.find("cannot open settings"), std::string::npos);
}

}  // namespace
}  // namespace fs
