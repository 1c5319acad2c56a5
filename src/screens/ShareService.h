#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/services/ShareSheet.h"

namespace fs {

// Shares a screenshot of the match result: the system share sheet with a text, the store page
// link straight after it, and a picture of the screen, which shows the share panel by then.
// When the sheet closes the finish panel comes back.
class ShareService : public Behaviour {
  public:
    static ShareService* m_instance;

    // Handed in by the scene builder before Awake.
    ShareSheet* m_shareSheet = nullptr;
    ScreenCapture* m_screenCapture = nullptr;
    // The store page of the game (a setting of the build).
    std::string m_storeLink = "https://foursets.game/store";

    // Opens the share sheet with `shareText` followed by the store link and a screenshot.
    void ShareScreenShotUsingShareSheet(const std::string& shareText);
    // The sheet is done: logs the result and, when CLOSED, restores the finish panel.
    void FinishedSharing(ShareResult result);

  protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace fs
