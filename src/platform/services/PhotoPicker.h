#pragma once

#include <functional>

#include "platform/engine/Picture.h"

namespace fs {

// How a pick from the photo album ended.
enum class PickOutcome { Selected, Cancelled, Failed };

// The platform's name of an outcome, as written in log lines.
inline const char* PickOutcomeName(PickOutcome outcome) {
    switch (outcome) {
        case PickOutcome::Selected:
            return "selected";
        case PickOutcome::Cancelled:
            return "cancelled";
        case PickOutcome::Failed:
            return "failed";
    }
    return "failed";
}

// The device's photo album picker. The picked file is decoded with the bounded picture codec,
// so a picture that is too large or malformed ends the pick as Failed.
class PhotoPicker {
  public:
    // Receives the outcome and, when Selected, the picture (null otherwise).
    using Completion = std::function<void(PickOutcome outcome, Sprite picture)>;

    virtual ~PhotoPicker() = default;
    // Anchors the picker's popover at the position of the last touch.
    virtual void AnchorAtLastTouch() = 0;
    // Opens the album at `scale`; `done` runs on the main thread in a later frame.
    virtual void PickFromAlbum(float scale, Completion done) = 0;
};

}  // namespace fs
