#include "platform/local/MemoryCloudStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/engine/HeadlessDriver.h"
#include "platform/engine/Scene.h"

namespace fs {
namespace {

class MemoryCloudStoreTest : public ::testing::Test {
  protected:
    std::unique_ptr<MemoryCloudStore> Make() {
        return std::make_unique<MemoryCloudStore>(
            [this](std::function<void()> task) { scene.Post(std::move(task)); });
    }

    Scene scene;
    HeadlessDriver driver{scene};
};

TEST_F(MemoryCloudStoreTest, AnswersItsInitialisationOnALaterFrameAndNotAfterItsEnd) {
    std::optional<bool> answer;
    auto store = Make();
    store->initialised.Subscribe([&](bool ok) { answer = ok; });
    store->Initialise();
    EXPECT_FALSE(answer.has_value());
    driver.Step(0);
    EXPECT_EQ(answer, true);

    answer.reset();
    store->Initialise();
    store.reset();
    driver.Step(0);  // the answer finds the store gone and stays silent
    EXPECT_FALSE(answer.has_value());
}

TEST_F(MemoryCloudStoreTest, ValuesKeepTheirTypeAndTheLastWriteOfAKeyHolds) {
    auto store = Make();
    EXPECT_FALSE(store->GetBool("REGISTER"));
    EXPECT_EQ(store->GetDouble("COIN"), 0);
    EXPECT_EQ(store->GetString("NICKNAME"), "");

    store->BeginWrites();
    store->SetBool("REGISTER", true);
    store->SetDouble("COIN", -1500.5);
    store->SetString("NICKNAME", "Ada");
    store->BeginWrites();  // a nested group joins the outer one
    store->SetDouble("COIN", 13500);
    EXPECT_TRUE(store->EndWrites());
    EXPECT_EQ(store->GetDouble("COIN"), 13500);  // reads in a group see its writes
    EXPECT_TRUE(store->EndWrites());

    EXPECT_TRUE(store->GetBool("REGISTER"));
    EXPECT_EQ(store->GetDouble("COIN"), 13500);
    EXPECT_EQ(store->GetString("NICKNAME"), "Ada");
    // A key read with another type than it was last written reads as never written.
    EXPECT_EQ(store->GetDouble("NICKNAME"), 0);
    EXPECT_FALSE(store->GetBool("COIN"));
    store->SetString("COIN", "many");
    EXPECT_EQ(store->GetDouble("COIN"), 0);
    EXPECT_EQ(store->GetString("COIN"), "many");
}

}  // namespace
}  // namespace fs
