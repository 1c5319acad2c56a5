#include "seats/MediaService.h"

#include <string>

#include "platform/engine/Log.h"
#include "platform/services/PhotoPicker.h"

namespace fs {

namespace {
// A picture in a log line: its name and size, or "null".
std::string PictureLogText(const Sprite& picture) {
    if (!picture)
        return "null";
    return Log::Join(picture->name, " (", picture->width, "x", picture->height, ")");
}
}  // namespace

void MediaService::Start() {
    if (!m_picker)
        return;
    m_picker->AnchorAtLastTouch();
    m_picker->PickFromAlbum(SCALE_FACTOR_VALUE, [](PickOutcome outcome, Sprite picture) {
        Log::Debug("Reason = ", PickOutcomeName(outcome));
        Log::Debug("Texture = ", PictureLogText(picture));
    });
}

}  // namespace fs
