/*
 * Checks how a hand of cards is spread into a fan. SlotFor and SetGapOffset are plain
 * calculations, tested against tables worked out by hand; the glide test puts a CurvedHand on a
 * scene object and lets a HeadlessDriver run frames until the children reach those same slots. All
 * slot values are relative to the container.
 */
#include <gtest/gtest.h>

#include "platform/engine/HeadlessDriver.h"
#include "platform/engine/Scene.h"
#include "seats/CurvedHand.h"

namespace fs {
namespace {

TEST(Fan, ThirteenCardsAroundAnUprightMiddle) {
    const int p = 70, r = 2;
    auto mid = CurvedHand::SlotFor(6, 13, p, r);
    EXPECT_FLOAT_EQ(mid.x, 0);
    EXPECT_FLOAT_EQ(mid.y, 0);
    EXPECT_FLOAT_EQ(mid.tilt, 0);
    auto left = CurvedHand::SlotFor(0, 13, p, r);
    auto right = CurvedHand::SlotFor(12, 13, p, r);
    EXPECT_FLOAT_EQ(left.x, -6 * p);
    EXPECT_FLOAT_EQ(right.x, 6 * p);
    // The drop grows by one more step with each card from the middle: 1 + 2 + 3 + 4 + 5 + 6 = 21
    // times r.
    EXPECT_FLOAT_EQ(left.y, -21 * r);
    EXPECT_FLOAT_EQ(right.y, -21 * r);
    EXPECT_FLOAT_EQ(left.tilt, 6 * r);
    EXPECT_FLOAT_EQ(right.tilt, -6 * r);
}

TEST(Fan, FourCardsLeanOneStepLeft) {
    // With an even count, index 2 of 4 is the upright card, and x is shifted by half a step to
    // keep the row centred: -2 * 100 + 50 = -150.
    const float xs[] = {-150, -50, 50, 150}, ys[] = {-15, -5, 0, -5}, tilts[] = {10, 5, 0, -5};
    for (int i = 0; i < 4; ++i) {
        auto s = CurvedHand::SlotFor(i, 4, 100, 5);
        EXPECT_FLOAT_EQ(s.x, xs[i]) << i;
        EXPECT_FLOAT_EQ(s.y, ys[i]) << i;
        EXPECT_FLOAT_EQ(s.tilt, tilts[i]) << i;
    }
    // Half of 45 is taken in whole numbers, 22 and not 22.5, so the pair sits slightly off centre.
    EXPECT_FLOAT_EQ(CurvedHand::SlotFor(0, 2, 45, 0).x, -45 + 22);  // half step truncates
}

TEST(Fan, ChildrenGlideToTheirPlacesWithTheContainersTilt) {
    Scene scene;
    SceneObject* hand = scene.CreateObject("hand");
    hand->SetLocalEulerAngles({0, 0, 90});
    auto* fan = hand->AddComponent<CurvedHand>();
    fan->m_position = 100;
    fan->m_rotation = 5;
    for (int i = 0; i < 4; ++i) {
        SceneObject* c = scene.CreateObject("c", hand);
        c->localScale = {0.2f, 0.2f, 1};
        c->localRotation = Quat::Euler(0, 90, 0);  // edge-on, just turned face up
    }
    HeadlessDriver driver(scene);
    driver.Step(1.0 / 60, 1);
    float firstStep = hand->GetChild(0)->localPosition.x;
    EXPECT_LT(firstStep, 0);
    EXPECT_GT(firstStep, -150);  // moving, not there yet
    // Another 300 frames are five seconds, long enough for the glide to settle within the
    // tolerances.
    driver.Step(1.0 / 60, 300);
    SceneObject* c0 = hand->GetChild(0);
    EXPECT_NEAR(c0->localPosition.x, -150, 0.01);
    EXPECT_NEAR(c0->localPosition.y, -15, 0.01);
    EXPECT_NEAR(c0->localScale.x, 1, 0.01);
    // The first of four cards leans by 10, and the container's own 90 is added to it, giving 100;
    // the edge-on turn has gone.
    EXPECT_LT(AngleBetween(c0->localRotation, Quat::Euler(0, 0, 100)), 0.1f);

    fan->SlowMode();
    EXPECT_FLOAT_EQ(fan->m_speed, 5);
    fan->FastMode();
    EXPECT_FLOAT_EQ(fan->m_speed, 10);
}

}  // namespace
}  // namespace fs

namespace fs {
namespace {

// The gaps fall after cards 3, 6 and 9 and keep the fan centred; the last set is four cards;
// hands that are not made of whole sets stay even.
TEST(CurvedHandSetGap, OpensAGapAfterEachSetOfThree) {
    const int gap = 40;
    // Three gaps of 40 widen the fan by 120, so the first set moves by -60 and each later set by
    // 40 more.
    const float expected13[13] = {-60, -60, -60, -20, -20, -20, 20, 20, 20, 60, 60, 60, 60};
    for (int k = 0; k < 13; ++k)
        EXPECT_FLOAT_EQ(CurvedHand::SetGapOffset(k, 13, gap), expected13[k]) << k;
    // Ten cards make sets of 3, 3 and 4 with two gaps: 80 in all, hence a start at -40.
    const float expected10[10] = {-40, -40, -40, 0, 0, 0, 40, 40, 40, 40};
    for (int k = 0; k < 10; ++k)
        EXPECT_FLOAT_EQ(CurvedHand::SetGapOffset(k, 10, gap), expected10[k]) << k;
    // Four cards are a single set with nothing to separate, while 5 and 12 cannot be split into
    // threes followed by a final four.
    for (int count : {4, 5, 12}) {
        for (int k = 0; k < count; ++k)
            EXPECT_FLOAT_EQ(CurvedHand::SetGapOffset(k, count, gap), 0) << count << " " << k;
    }
    EXPECT_FLOAT_EQ(CurvedHand::SetGapOffset(0, 13, 0), 0);
}

}  // namespace
}  // namespace fs
