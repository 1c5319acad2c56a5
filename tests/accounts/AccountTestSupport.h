#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs::testing {

// A new empty folder of the running test's own, named from `prefix` and the test's name with a
// unique ending, so that test runs side by side never share one. The test removes it.
inline std::string FreshTestDir(const std::string& prefix) {
    std::string pattern = ::testing::TempDir() + prefix +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                          "-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr) << "cannot make a folder like " << pattern;
    return made ? std::string(made) : pattern;
}

// The options of a foursets-server keeping accounts in `database` at the cheapest password
// hashing and without the delays after a refused password, followed by `more` (which may set
// any of these again).
inline std::vector<std::string> QuickAccountServer(const std::string& database,
                                                   std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--accounts",    database, "--pwhash-ops",   "1",
                                     "--pwhash-mem",  "1",      "--signin-delay", "0",
                                     "--guess-delay", "0"};
    const std::size_t defaults = args.size();
    for (std::size_t i = 0; i < more.size(); ++i) {
        bool replaced = false;
        for (std::size_t k = 2; k + 1 < defaults && i + 1 < more.size(); k += 2) {
            if (args[k] == more[i]) {
                args[k + 1] = more[++i];  // an option given again takes the new value
                replaced = true;
                break;
            }
        }
        if (!replaced)
            args.push_back(more[i]);
    }
    return args;
}

}  // namespace fs::testing
