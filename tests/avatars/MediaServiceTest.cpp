/*
 * Runs the component through four outcomes of a photo pick: a cancel, a readable PNG, bytes that
 * are no picture, and a header claiming 5000 x 5000. Each case builds its own scene, driver and
 * picker, steps one frame to start the component, then steps three more for the result to arrive.
 * The outcome is read from captured log lines.
 */
#include "seats/MediaService.h"

#include <gtest/gtest.h>

#include "PictureFixtures.h"
#include "platform/engine/HeadlessDriver.h"
#include "platform/engine/Log.h"
#include "platform/engine/PictureCodec.h"
#include "platform/engine/Scene.h"
#include "platform/local/HeadlessPhotoPicker.h"

namespace fs {
namespace {

struct PickCase {
    const char* what;
    std::vector<std::uint8_t> file;  // empty: the player cancels
    const char* reason;
    const char* texture;
};

TEST(MediaService, OpensTheAlbumOnceAndLogsWhatCameBack) {
    const PickCase cases[] = {
        {"cancelled", {}, "Reason = cancelled", "Texture = null"},
        {"a photo", EncodePng(test::Gradient(200, 100)), "Reason = selected",
         "Texture = photo.img (200x100)"},
        {"a broken file", {'n', 'o', 'p', 'e'}, "Reason = failed", "Texture = null"},
        {"a picture too large", test::PngHeaderOnly(5000, 5000), "Reason = failed",
         "Texture = null"},
    };
    for (const PickCase& c : cases) {
        Scene scene;
        HeadlessDriver driver(scene);
        HeadlessPhotoPicker picker(scene);
        // Declared outside the if so that the file stays on disk until the case ends; the picker
        // is given only its path.
        std::optional<test::TempFile> file;
        if (!c.file.empty()) {
            file.emplace("photo.img", c.file);
            picker.SetNextFile(file->path());
        }
        ScopedLogCapture log;
        scene.CreateObject("MediaService")->AddComponentWith<MediaService>([&](MediaService& m) {
            m.SCALE_FACTOR_VALUE = 1.5f;
            m.m_picker = &picker;
        });
        driver.Step(0.016);  // starts: anchors and opens the picker
        EXPECT_EQ(picker.anchorCount(), 1) << c.what;
        EXPECT_EQ(picker.pickCount(), 1) << c.what;
        EXPECT_EQ(picker.lastScale(), 1.5f) << c.what;
        EXPECT_FALSE(log->Contains("Reason = ", true)) << c.what;  // completes in a later frame

        // Counts of exactly 1 after three more frames show that later frames neither pick again
        // nor log the result twice.
        driver.Step(0.016, 3);
        EXPECT_EQ(picker.pickCount(), 1) << c.what;
        EXPECT_EQ(log->Count(c.reason), 1) << c.what;
        EXPECT_EQ(log->Count(c.texture), 1) << c.what;
    }
}

}  // namespace
}  // namespace fs
