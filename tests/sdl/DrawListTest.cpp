/*
 * Checks the path from a scene to what is drawn and what the pointer hits. BuildDrawList flattens
 * the object tree into items that carry a box and an alpha, and HitTest searches those items, so
 * most scenes here are built, flattened and then compared with positions worked out by hand.
 * Smaller tests cover card names and suit colours, capture file names and the letterbox between
 * window pixels and world units. World coordinates have their origin at the centre of the screen
 * and y pointing up.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/Scene.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "platform/sdl/CapturePng.h"
#include "platform/sdl/CardArt.h"
#include "platform/sdl/DrawList.h"
#include "platform/sdl/SdlApp.h"

namespace fs {
namespace {

SceneObject* WithImage(Scene& scene, const std::string& name, SceneObject* parent = nullptr) {
    SceneObject* o = scene.CreateObject(name, parent);
    o->AddComponent<Image>();
    return o;
}

// Reduces a draw list to object names, so that one comparison covers both which items are present
// and their order.
std::vector<std::string> Names(const std::vector<DrawItem>& items) {
    std::vector<std::string> out;
    for (const DrawItem& i : items)
        out.push_back(i.object->name());
    return out;
}

TEST(DrawList, TreeOrderSkipsInactiveAndDisabled) {
    Scene scene;
    SceneObject* a = WithImage(scene, "a");
    WithImage(scene, "a1", a);
    SceneObject* hidden = WithImage(scene, "hidden", a);
    WithImage(scene, "under-hidden", hidden);
    // Switching off the parent must also drop "under-hidden", whose own image is still enabled.
    hidden->SetActive(false);
    WithImage(scene, "a2", a);
    // Here just the Image component is disabled; the object itself stays active.
    WithImage(scene, "b")->GetComponent<Image>()->enabled = false;
    scene.CreateObject("empty");  // shows nothing: no item
    WithImage(scene, "c");
    EXPECT_EQ(Names(BuildDrawList(scene)), (std::vector<std::string>{"a", "a1", "a2", "c"}));
}

TEST(DrawList, BoxFollowsRotationScaleAndFlip) {
    Scene scene;
    SceneObject* parent = scene.CreateObject("fan");
    parent->localPosition = {100, 50, 0};
    parent->SetLocalEulerAngles({0, 0, 90});
    SceneObject* card = WithImage(scene, "card", parent);
    card->localPosition = {10, 0, 0};
    card->localScale = {2, 2, 1};
    // The fan's quarter turn carries the card's offset (10, 0) to (0, 10), so its centre lands at
    // (100, 50 + 10).
    DrawItem item = BuildDrawList(scene).at(0);  // the fan shows nothing itself
    // Default size is a card; a quarter turn about the screen axis swaps the axes.
    EXPECT_NEAR(item.box.origin.x, 100, 1e-3);
    EXPECT_NEAR(item.box.origin.y, 60, 1e-3);
    // The default card is 120 by 170. Doubled it is 240 by 340, and the turn sends its width along
    // +y and its height along -x.
    EXPECT_NEAR(item.box.ax.x, 0, 1e-3);
    EXPECT_NEAR(item.box.ax.y, 240, 1e-3);
    EXPECT_NEAR(item.box.ay.x, -340, 1e-3);

    // The flip: turned 60 degrees about the vertical axis, the width shrinks to half.
    SceneObject* flip = WithImage(scene, "flip");
    flip->SetLocalEulerAngles({0, 60, 0});
    BoxTransform b = BuildDrawList(scene).back().box;
    // The cosine of 60 degrees is 0.5, so a width of 120 shows as 60 while the height keeps its
    // 170.
    EXPECT_NEAR(std::hypot(b.ax.x, b.ax.y), 60, 1e-2);
    EXPECT_NEAR(std::hypot(b.ay.x, b.ay.y), 170, 1e-2);
    EXPECT_FALSE(b.Mirrored());
    // Past 90 degrees the cosine is negative, the width axis points the other way, and the box
    // counts as mirrored: the card's other side faces the viewer.
    flip->SetLocalEulerAngles({0, 120, 0});
    EXPECT_TRUE(BuildDrawList(scene).back().box.Mirrored());
}

TEST(DrawList, HitTestFindsTopmostTargetInsideRotatedBox) {
    Scene scene;
    SceneObject* below = WithImage(scene, "below");
    below->AddComponent<RectSize>(400, 100);
    SceneObject* above = WithImage(scene, "above");
    above->AddComponent<RectSize>(100, 100);
    above->localPosition = {150, 0, 0};
    above->SetLocalEulerAngles({0, 0, 45});
    auto items = BuildDrawList(scene);
    EXPECT_EQ(HitTest(items, {-150, 0, 0}), below);
    // Turned by 45 degrees, the square reaches about 70.7 from its centre along each screen axis.
    // A point 60 above the centre is therefore inside, though the wide box ends at y = 50.
    EXPECT_EQ(HitTest(items, {150, 60, 0}), above);  // inside the turned square's corner
    // This point is 45 right of and 40 above the square's centre. The sum, 85, exceeds 70.7, so it
    // is outside; without the turn the square would have contained it.
    EXPECT_EQ(HitTest(items, {195, 40, 0}), below);  // outside it, inside the wide one
    EXPECT_EQ(HitTest(items, {0, 200, 0}), nullptr);

    // A decoration that does not catch the pointer, and a group switched off, hide nothing.
    above->AddComponent<ImageStyle>()->raycastTarget = false;
    EXPECT_EQ(HitTest(BuildDrawList(scene), {150, 0, 0}), below);
    below->AddComponent<CanvasGroup>()->interactable = false;
    EXPECT_EQ(HitTest(BuildDrawList(scene), {-150, 0, 0}), nullptr);
}

TEST(DrawList, CanvasGroupAlphaMultipliesDownTheTree) {
    Scene scene;
    SceneObject* panel = WithImage(scene, "panel");
    panel->AddComponent<CanvasGroup>()->alpha = 0.5f;
    SceneObject* inner = WithImage(scene, "inner", panel);
    inner->AddComponent<CanvasGroup>()->alpha = 0.5f;
    auto items = BuildDrawList(scene);
    EXPECT_FLOAT_EQ(items[0].alpha, 0.5f);
    // The parent comes first in the list, so item 1 is the inner image, with 0.5 * 0.5.
    EXPECT_FLOAT_EQ(items[1].alpha, 0.25f);
}

TEST(CardArt, NamesParseOnlyWhenWellFormed) {
    auto c = ParseCardName("card 3-14");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->suit, 3);
    EXPECT_EQ(c->rank, 14);
    // The bad names include a suit one past 3, a rank one past 14, a missing rank, trailing text
    // and a wrong prefix.
    for (const char* bad : {"card back", "card 4-2", "card 0-1", "card 0-15", "card 1-",
                            "card 1-2x", "cards 1-2", ""})
        EXPECT_FALSE(ParseCardName(bad)) << bad;
    EXPECT_EQ(RankLabel(10), "10");
    EXPECT_EQ(RankLabel(12), "Q");
}

TEST(CardArt, FourColourSuitsAreAllDifferent) {
    auto same = [](SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    // Without four colours, suits 1 and 2 share one colour; with them, each of the pairs below
    // must differ.
    EXPECT_TRUE(same(SuitColour(1, false), SuitColour(2, false)));  // red and black
    for (int a = 0; a < 4; ++a) {
        for (int b = a + 1; b < 4; ++b)
            EXPECT_FALSE(same(SuitColour(a, true), SuitColour(b, true))) << a << " " << b;
    }
}

TEST(Capture, FileNamesAreNumberedAndStayInTheFolder) {
    EXPECT_EQ(CaptureFileName(3, "MainMenu"), "003-MainMenu.png");
    // Dots, slashes and the space each become an underscore, so the name cannot lead out of the
    // capture folder.
    EXPECT_EQ(CaptureFileName(12, "../x/y z"), "012-___x_y_z.png");
    EXPECT_EQ(CaptureFileName(1, ""), "001-capture.png");
}

TEST(Letterbox, BarsOnTheLongerAxis) {
    Letterbox wide = Letterbox::Of(1600, 600, 1920, 1080);  // bars left and right
    // The smaller ratio wins: 600 / 1080 is about 0.556 against 1600 / 1920 at 0.833. The picture
    // is then about 1067 pixels wide, which leaves a bar of about 267 on each side.
    EXPECT_FLOAT_EQ(wide.scale, 600.0f / 1080);
    EXPECT_NEAR(wide.x, (1600 - 1920 * wide.scale) / 2, 1e-3);
    EXPECT_FLOAT_EQ(wide.y, 0);
    Vec3 centre = wide.ToWorld(800, 300, 1920, 1080);
    EXPECT_NEAR(centre.x, 0, 1e-3);
    EXPECT_NEAR(centre.y, 0, 1e-3);
    Letterbox tall = Letterbox::Of(1000, 1000, 1920, 1080);  // bars top and bottom
    // The scale is 1000 / 1920, so the picture is 562.5 pixels high and starts at y = 218.75. That
    // window point is the world's top left corner.
    Vec3 topLeft = tall.ToWorld(0, tall.y, 1920, 1080);
    EXPECT_NEAR(topLeft.x, -960, 1e-2);
    EXPECT_NEAR(topLeft.y, 540, 1e-2);
}

}  // namespace
}  // namespace fs
