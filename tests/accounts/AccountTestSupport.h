#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs::testing {

// An empty folder of the running test's own, named `prefix` and the test's name.
inline std::string FreshTestDir(const std::string& prefix) {
    const std::string dir = ::testing::TempDir() + prefix +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// The options of a foursets-server keeping accounts in `database` at the cheapest password
// hashing and without the delay after a refused password, followed by `more`.
inline std::vector<std::string> QuickAccountServer(const std::string& database,
                                                   std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--accounts",   database, "--pwhash-ops",   "1",
                                     "--pwhash-mem", "1",      "--signin-delay", "0"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

}  // namespace fs::testing
