/*
 * Opens a real but hidden SDL window over a small scene and checks what comes out of it: pixels,
 * capture files, frame counts and fitted text. The fixture supplies the scene and the options; a
 * test fills both, calls Open, steps some frames and then reads the result. Options are set before
 * Open, and a change to the scene or renderer needs another frame before it can show in the
 * pixels. Colours are sampled at world points through At, which ties each check to the position
 * where the object was placed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <vector>

#include "WindowFixture.h"
#include "platform/engine/Picture.h"
#include "platform/engine/PictureCodec.h"
#include "platform/sdl/SceneRenderer.h"

namespace fs {
namespace {

using testing::WindowFixture;

// A file that cannot be opened gives an empty vector, which the decoding check in the caller then
// reports.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The pixel of the picture under a world point (the picture shows the whole logical screen).
const std::uint8_t* At(const Picture& p, Vec3 world) {
    // World x runs from -960 to 960 and y from 540 down to -540. In a picture of 960 by 540, the
    // point (300, 200) is pixel (630, 170). The right and bottom edges themselves map one past the
    // last pixel, so points must lie inside them. The returned pointer is into the picture and
    // lasts only as long as its pixels do.
    int x = static_cast<int>((world.x + 960) / 1920 * p.width);
    int y = static_cast<int>((540 - world.y) / 1080 * p.height);
    return &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
}

class WindowTest : public WindowFixture {
  protected:
    // Adds no RectSize, so the card is drawn at its default size.
    SceneObject* Card(const std::string& sprite, Vec3 at) {
        SceneObject* o = scene.CreateObject(sprite);
        o->localPosition = at;
        o->AddComponent<Image>()->sprite = NamedSprite(sprite);
        return o;
    }
};

TEST_F(WindowTest, SceneOfImagesTextsAndButtonsRendersToACapture) {
    Card("card 2-12", {-600, 200, 0});
    Card("card back", {-400, 200, 0});
    Card("card 1-10", {-200, 200, 0})->SetLocalEulerAngles({0, 0, 30});
    SceneObject* plain = Box("plain", {300, 200, 0}, 200, 100);
    plain->AddComponent<Image>()->color = {0.1f, 0.2f, 0.9f, 1};
    SceneObject* avatar = Box("avatar", {600, 200, 0}, 128, 128);
    auto pic = std::make_shared<Picture>();
    pic->width = pic->height = 4;
    // Four bytes for each of the 4 by 4 pixels, all 255: opaque white until the loop clears green.
    pic->rgba.assign(4 * 4 * 4, 255);
    for (int i = 0; i < 16; ++i)
        pic->rgba[i * 4 + 1] = 0;  // magenta
    avatar->AddComponent<Image>()->sprite = pic;
    SceneObject* ring = Box("ring", {0, -250, 0}, 200, 200);
    auto* ringImage = ring->AddComponent<Image>();
    ringImage->color = {1, 1, 0, 1};
    ringImage->fillAmount = 0.25f;  // only the top-right quarter
    ring->AddComponent<ImageStyle>()->fillMethod = FillMethod::Radial;
    SceneObject* button = Box("button", {-500, -250, 0}, 320, 100);
    button->AddComponent<Image>()->color = {0.9f, 0.5f, 0.1f, 1};
    button->AddComponent<Button>();
    // The position is relative to the button, so the label sits centred on it and leaves the
    // middle of the screen free for the cloth check.
    SceneObject* label = Box("label", {0, 0, 0}, 320, 100, button);
    label->AddComponent<Text>()->text = "Play now";
    label->AddComponent<TextStyle>()->bold = true;
    Box("title", {0, 450, 0}, 1200, 100)->AddComponent<Text>()->text = "foursets";
    Open();
    Frames(2);

    std::optional<std::string> path = app->Capture("Table");
    ASSERT_TRUE(path);
    EXPECT_EQ(std::filesystem::path(*path).filename(), "001-Table.png");
    std::optional<Picture> png = DecodePicture(ReadFile(*path));
    ASSERT_TRUE(png);
    // A capture has the size of the window, not of the 1920 by 1080 logical screen.
    EXPECT_EQ(png->width, 960);
    EXPECT_EQ(png->height, 540);

    std::set<std::uint32_t> colours;
    // Packs red, green and blue into one integer, so the set counts distinct colours regardless of
    // alpha.
    for (size_t i = 0; i < png->rgba.size(); i += 4)
        colours.insert(png->rgba[i] | png->rgba[i + 1] << 8 | png->rgba[i + 2] << 16);
    EXPECT_GT(colours.size(), 50u);  // faces, glyphs, edges: far from one flat colour

    // The tolerance of 24 per channel absorbs rounding and blending: a blue of 0.9 is 229.5 and is
    // compared with 230.
    auto near = [](const std::uint8_t* px, int r, int g, int b) {
        return std::abs(px[0] - r) < 24 && std::abs(px[1] - g) < 24 && std::abs(px[2] - b) < 24;
    };
    EXPECT_TRUE(near(At(*png, {300, 200, 0}), 26, 51, 230));     // the plain rectangle
    EXPECT_TRUE(near(At(*png, {600, 200, 0}), 255, 0, 255));     // the picture with pixels
    // The card spans x from -660 to -540 and y from 115 to 285, so this point is just inside its
    // lower left corner, away from the figures.
    EXPECT_TRUE(near(At(*png, {-650, 120, 0}), 252, 252, 248));  // paper of a face
    // Relative to the ring's centre this is 50 right and 50 up, inside the quarter that a fill of
    // 0.25 covers; the next point is its mirror image on the left.
    EXPECT_TRUE(near(At(*png, {50, -200, 0}), 255, 255, 0));     // the ring's filled quarter
    EXPECT_FALSE(near(At(*png, {-50, -200, 0}), 255, 255, 0));   // and not the rest
    EXPECT_FALSE(near(At(*png, {0, 0, 0}), 255, 255, 0));
    EXPECT_TRUE(near(At(*png, {0, 0, 0}), 13, 77, 46));  // the table cloth
}

TEST_F(WindowTest, FourColourSuitsPrintDiamondsBlue) {
    SceneObject* card = Card("card 1-14", {0, 0, 0});
    card->localScale = {4, 4, 1};
    auto blueish = [&] {
        Picture p = app->ReadPixels();
        int n = 0;
        // White paper is also strong in blue, so the low red is what separates blue print from the
        // card face.
        for (size_t i = 0; i < p.rgba.size(); i += 4)
            n += (p.rgba[i + 2] > 150 && p.rgba[i] < 80) ? 1 : 0;
        return n;
    };
    // A black background keeps the table cloth out of the count, so blue pixels can come only from
    // the card.
    options.background = {0, 0, 0, 1};
    Open();
    Frames();
    EXPECT_EQ(blueish(), 0);
    app->renderer().SetFourColourSuits(true);
    Frames();
    EXPECT_GT(blueish(), 500);
}

TEST_F(WindowTest, EveryShownScreenIsCapturedOnceSettled) {
    std::string panel = "MainPanel";
    // The callback reads the variable by reference, so assigning to panel later acts as a change
    // of screen.
    options.captureName = [&] { return panel; };
    options.captureDelay = 0.2;
    Box("panel", {0, 0, 0}, 800, 400)->AddComponent<Image>();
    Open();
    for (int i = 0; i < 3; ++i)
        app->Step(0.1);
    // Three steps make 0.3 seconds, past the delay of 0.2, and a screen that stays up is still
    // captured just once.
    EXPECT_EQ(app->captureCount(), 1);
    panel = "SettingsPanel";  // shown briefly, then replaced before it settles
    // This screen gets one step of 0.1 seconds, less than the delay, yet the list below expects a
    // capture of it too.
    app->Step(0.1);
    panel = "ProfilePanel";
    app->Step(0.1);
    app->Step(0.1);
    app->Step(0.1);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(captureDir))
        files.push_back(e.path().filename().string());
    // Directory order is unspecified; the zero-padded numbers make name order equal capture order.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"001-MainPanel.png", "002-SettingsPanel.png",
                                               "003-ProfilePanel.png"}));
}

TEST_F(WindowTest, ClosingTheWindowEndsTheRun) {
    int frames = 0;
    options.onFrame = [&] {
        // The quit event is queued during the third frame. That frame still completes and is
        // recorded, and no fourth one begins.
        if (++frames == 3) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    };
    options.fps = 1000;  // the pacing wait stays short
    Open();
    app->Run();
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(app->stats().work.size(), 3u);
    EXPECT_TRUE(app->stats().firstFrameAt);
}

}  // namespace
}  // namespace fs

#include "platform/sdl/TextCache.h"

namespace fs {
namespace {

// A text too long for its line is cut at a whole character and shows that it was; one that
// fits, or one of several lines, stays as it is.
class TextFit : public testing::WindowFixture {};

TEST_F(TextFit, TextCutToItsLineEndsWithAnEllipsis) {
    Open();
    TextCache cache;
    std::string error;
    // The cache works with the window's renderer, so the window opens first; being local, the
    // cache is destroyed before TearDown closes the window.
    ASSERT_TRUE(cache.Open(app->sdlRenderer(), options.fontDir, &error)) << error;
    const std::string ellipsis = "\xE2\x80\xA6";
    EXPECT_EQ(cache.Fit("Robin", 24, true, 400), "Robin");
    // The width of 40 is far too small for this text, but the line break exempts it from cutting.
    EXPECT_EQ(cache.Fit("two\nlines that are long", 24, false, 40), "two\nlines that are long");
    const std::string longName = "A player with a very long nickname indeed";
    const std::string& cut = cache.Fit(longName, 24, true, 200);
    ASSERT_TRUE(cut.ends_with(ellipsis)) << cut;
    // What is left without the three-byte ellipsis must be an unchanged beginning of the name.
    EXPECT_TRUE(longName.starts_with(cut.substr(0, cut.size() - ellipsis.size())));
    int w = 0, h = 0;
    // Measures with the same size and weight as the cut, so the limit of 200 is checked with the
    // ellipsis included.
    ASSERT_EQ(TTF_SizeUTF8(cache.Font(24, true), cut.c_str(), &w, &h), 0);
    EXPECT_LE(w, 200);
    // Multi-byte characters are kept whole.
    const std::string& accents =
        cache.Fit("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 24, false, 40);
    ASSERT_TRUE(accents.ends_with(ellipsis)) << accents;
    // Each accented letter takes two bytes, so an odd remainder would mean that one was split.
    EXPECT_EQ((accents.size() - ellipsis.size()) % 2, 0u) << accents;
}

}  // namespace
}  // namespace fs
