/*
 * Checks that LocalServicesConfig reads its failure switches and account name from environment
 * variables, and that one unknown switch rejects the whole list.
 */
#include "platform/local/LocalServicesConfig.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace fs {
namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    // Overwrites an existing value. Only the pointer to the name is kept, so the name must outlive
    // this object; the tests pass literals.
    ScopedEnv(const char* name, const char* value) : m_name(name) { setenv(name, value, 1); }
    ~ScopedEnv() { unsetenv(m_name); }
    // A copy would unset the variable when it ended, while the original was still in scope.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* m_name;
};

TEST(LocalServicesConfigTest, EnvironmentSetsTheSwitches) {
    ScopedEnv services("FOURSETS_SERVICES", "unavailable,store-fail");
    ScopedEnv account("FOURSETS_ACCOUNT", "second");
    LocalServicesConfig config;
    std::string error;
    ASSERT_TRUE(config.ApplyEnvironment(&error)) << error;
    EXPECT_TRUE(config.servicesUnavailable);
    EXPECT_FALSE(config.signInFails);
    EXPECT_TRUE(config.storeInitialiseFails);
    EXPECT_EQ(config.account, "second");
}

TEST(LocalServicesConfigTest, UnknownSwitchIsRefusedAndChangesNothing) {
    ScopedEnv services("FOURSETS_SERVICES", "signin-fail,explode");
    LocalServicesConfig config;
    std::string error;
    EXPECT_FALSE(config.ApplyEnvironment(&error));
    EXPECT_NE(error.find("explode"), std::string::npos);
    // The valid switch stands before the unknown one, yet it must not take effect either.
    EXPECT_FALSE(config.signInFails);
}

}  // namespace
}  // namespace fs
