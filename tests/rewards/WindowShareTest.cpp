/*
 * Draws a coloured box in a window and checks that a capture returns the scene as it stands at the
 * call, then that clipboard text reads back through SDL.
 */
#include <SDL.h>

#include "platform/sdl/SdlShare.h"
#include "sdl/WindowFixture.h"

namespace fs {
namespace {

using WindowShare = testing::WindowFixture;

TEST_F(WindowShare, TheScreenshotIsTheWindowAsDrawnNowAndTheTextReachesTheClipboard) {
    Open();
    SceneObject* red = Box("Red", {}, 1920, 1080);
    red->AddComponent<Image>()->color = {1, 0, 0, 1};
    Frames();
    SdlScreenCapture capture(*app);
    std::optional<Picture> shot = capture.CaptureScreen();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 960);
    EXPECT_EQ(shot->height, 540);
    // Four bytes a pixel, row by row: (270 * 960 + 480) * 4 = 1038720 is the red byte of the
    // middle pixel.
    const size_t centre = (static_cast<size_t>(270) * 960 + 480) * 4;
    EXPECT_GT(shot->rgba[centre], 200);     // red
    EXPECT_LT(shot->rgba[centre + 1], 50);  // no green
    // What the scene shows at the moment of the call, drawn or not yet.
    red->GetComponent<Image>()->color = {0, 0, 1, 1};
    shot = capture.CaptureScreen();
    ASSERT_TRUE(shot);
    EXPECT_GT(shot->rgba[centre + 2], 200);
    SdlClipboard().SetText("I won!https://foursets.game/store");
    char* text = SDL_GetClipboardText();
    EXPECT_STREQ(text, "I won!https://foursets.game/store");
    // SDL hands out a copy that the caller must free.
    SDL_free(text);
}

}  // namespace
}  // namespace fs
