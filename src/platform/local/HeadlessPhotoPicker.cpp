/*
 * Ends each pick with a decoded file, a failure or a cancellation, and posts that result to the
 * scene.
 */
#include "platform/local/HeadlessPhotoPicker.h"

#include <memory>
#include <utility>

#include "platform/engine/PictureCodec.h"
#include "platform/engine/Scene.h"

namespace fs {

void HeadlessPhotoPicker::PickFromAlbum(float scale, Completion done) {
    ++m_pickCount;
    m_lastScale = scale;
    PickOutcome outcome = PickOutcome::Cancelled;
    Sprite picture;
    if (m_nextFile) {
        std::optional<Picture> decoded = LoadPictureFile(*m_nextFile);
        // Cleared whether or not decoding worked, so a bad file fails one pick only.
        m_nextFile.reset();
        if (decoded) {
            outcome = PickOutcome::Selected;
            picture = std::make_shared<const Picture>(std::move(*decoded));
        } else {
            outcome = PickOutcome::Failed;
        }
    }
    // Without a completion the pick still counts and uses up the file.
    if (!done)
        return;
    m_scene.Post([done = std::move(done), outcome, picture] { done(outcome, picture); });
}

}  // namespace fs
