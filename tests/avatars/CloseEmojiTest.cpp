#include "seats/CloseEmoji.h"

#include <gtest/gtest.h>

#include "platform/engine/HeadlessDriver.h"
#include "platform/engine/Scene.h"

namespace fs {
namespace {

// A bubble that starts at the origin and travels one unit to the right at one unit a second.
class CloseEmojiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_bubble = m_scene.CreateObject("EmojiBubble");
        m_bubble->AddComponentWith<CloseEmoji>([&](CloseEmoji& c) {
            c.m_speed = 1;
            c.m_finishPosition = {1, 0, 0};
            c.m_closedObject = m_bubble;
        });
    }

    Scene m_scene;
    HeadlessDriver m_driver{m_scene};
    SceneObject* m_bubble = nullptr;
};

TEST_F(CloseEmojiTest, TravelsAtConstantSpeedThenJumpsBackAndHides) {
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (float x : expected) {
        m_driver.Step(0.25);
        EXPECT_NEAR(m_bubble->localPosition.x, x, 1e-5f);
        EXPECT_TRUE(m_bubble->activeSelf());
    }
    m_driver.Step(0.25);
    EXPECT_EQ(m_bubble->localPosition, Vec3(0, 0, 0));
    EXPECT_FALSE(m_bubble->activeSelf());

    // Shown again, it sets off from its first place.
    m_bubble->SetActive(true);
    m_driver.Step(0.5);
    EXPECT_NEAR(m_bubble->localPosition.x, 0.5f, 1e-5f);
}

TEST_F(CloseEmojiTest, NeverOvershootsTheFinishPoint) {
    m_driver.Step(0.25);
    m_driver.Step(10);
    EXPECT_EQ(m_bubble->localPosition, Vec3(1, 0, 0));
    EXPECT_TRUE(m_bubble->activeSelf());
}

TEST_F(CloseEmojiTest, WithinATenthOfTheFinishItJumpsBackInTheSameFrame) {
    m_driver.Step(0.25);  // starts, recording the origin as its first place
    for (float x : {0.91f, 0.95f, 1.0f}) {
        m_bubble->SetActive(true);
        m_bubble->localPosition = {x, 0.0f, 0.0f};
        m_driver.Step(0.001);
        EXPECT_EQ(m_bubble->localPosition, Vec3(0, 0, 0)) << x;
        EXPECT_FALSE(m_bubble->activeSelf()) << x;
    }
    m_bubble->SetActive(true);
    m_bubble->localPosition = {0.85f, 0, 0};
    m_driver.Step(0.001);
    EXPECT_TRUE(m_bubble->activeSelf());
}

}  // namespace
}  // namespace fs
