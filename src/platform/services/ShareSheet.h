#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/engine/Picture.h"

namespace fs {

// How the share sheet ended; the platform reports only CLOSED (shared or cancelled).
enum class ShareResult { CLOSED };

inline const char* ShareResultName(ShareResult r) {
    switch (r) {
        case ShareResult::CLOSED:
            return "CLOSED";
    }
    return "CLOSED";
}

// What is shared: the text (with the link already in it) and a screenshot.
struct ShareContent {
    std::string text;
    std::optional<Picture> screenshot;
    bool anchorAtLastTouch = false;  // where a tablet opens the sheet's popover
};

// The system's share sheet.
class ShareSheet {
  public:
    using Done = std::function<void(ShareResult result)>;
    virtual ~ShareSheet() = default;
    // Shares `content`; `done` runs on the main thread in a later frame.
    virtual void Share(const ShareContent& content, Done done) = 0;
    // Where the last share was kept on this device (a saved picture), "" when nowhere.
    virtual std::string SavedTo() const { return {}; }
};

// Takes a picture of the current screen.
class ScreenCapture {
  public:
    virtual ~ScreenCapture() = default;
    // The screen as it is drawn now; nullopt when it cannot be read.
    virtual std::optional<Picture> CaptureScreen() = 0;
};

// The system clipboard.
class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual void SetText(const std::string& text) = 0;
};

}  // namespace fs
