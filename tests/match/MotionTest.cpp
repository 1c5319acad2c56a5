/*
 * Steps small scenes by hand with chosen frame lengths and checks where the moving components have
 * put their objects. The shake and spinner tests read state after a known number of frames, while
 * the curved label is handed its vertices directly and needs no frame. The shake draws on the
 * default random source, so its test seeds that source first and reseeds it from the system at the
 * end.
 */
#include <gtest/gtest.h>

#include "platform/engine/HeadlessDriver.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/WidgetStyle.h"
#include "screens/CurvedText.h"
#include "screens/ObjectShake.h"

namespace fs {
namespace {

TEST(Motion, ShakeStaysNearItsOriginAndStartsOverAfter150Frames) {
    Random::SeedDefault(3);
    Scene scene;
    SceneObject* button = scene.CreateObject("button");
    button->localPosition = {100, 50, 0};
    auto* shake = button->AddComponent<ObjectShake>();
    HeadlessDriver driver(scene);
    driver.Step(1.0 / 60);
    for (int i = 0; i < 149; ++i) {
        driver.Step(1.0 / 60);
        Vec3 d = button->position() - shake->originPosition;
        // Squared lengths are compared, so no root is needed; the small addend allows for float
        // rounding.
        ASSERT_LE(d.x * d.x + d.y * d.y + d.z * d.z, 0.3f * 0.3f + 1e-4f);
    }
    EXPECT_LT(shake->temp_shake_intensity, 0.0021f);
    driver.Step(1.0 / 60, 2);
    EXPECT_GT(shake->temp_shake_intensity, 0.29f);  // a new shake from where it was left
    Random::ReseedDefaultFromSystem();
}

TEST(Motion, SpinnerTurnsAHundredDegreesASecond) {
    Scene scene;
    SceneObject* spinner = scene.CreateObject("spinner");
    spinner->AddComponent<LoadingAnimation>();
    HeadlessDriver driver(scene);
    driver.Step(0);
    // Half a second at 100 degrees a second gives 50.
    driver.Step(0.5, 1);
    EXPECT_NEAR(spinner->localEulerAngles().z, 50, 1e-3);
}

TEST(Motion, CurvedLabelFollowsTheCurveFromItsLeftEdge) {
    Scene scene;
    SceneObject* label = scene.CreateObject("label");
    label->AddComponent<RectSize>(200, 40);
    auto* curve = label->AddComponent<CurvedText>();
    curve->curveForText = [](float x) { return x / 100; };
    curve->curveMultiplier = 10;
    // The label is 200 wide, so x = -100 is its left edge and the curve is read at x + 100. The
    // middle vertex keeps its own height of 5 and gains 10; the right one gets curve(200) = 2,
    // times 10.
    std::vector<Vec3> vertices{{-100, 0, 0}, {0, 5, 0}, {100, 0, 0}};
    curve->ModifyVertices(vertices);
    EXPECT_FLOAT_EQ(vertices[0].y, 0);   // left edge: curve(0)
    EXPECT_FLOAT_EQ(vertices[1].y, 15);  // centre: curve(100) = 1, times 10
    EXPECT_FLOAT_EQ(vertices[2].y, 20);
    EXPECT_FLOAT_EQ(vertices[2].x, 100);  // x is kept
    EXPECT_GE(curve->rebuildRequests(), 1);
}

}  // namespace
}  // namespace fs
