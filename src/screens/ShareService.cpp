/*
 * Hands the text, store link and screen capture to the share sheet, then passes its answer to the
 * UI manager. Awake publishes the instance that the late answer looks up, so an answer arriving
 * without one is dropped. With no sheet, the request ends at once as CLOSED.
 */
#include "screens/ShareService.h"

#include "platform/engine/Log.h"
#include "screens/UIManager.h"

namespace fs {

ShareService* ShareService::m_instance = nullptr;

void ShareService::Awake() {
    m_instance = this;
}

void ShareService::OnDestroy() {
    // Another instance may have taken the slot since; clearing it then would lose that one's
    // answers.
    if (m_instance == this)
        m_instance = nullptr;
}

void ShareService::ShareScreenShotUsingShareSheet(const std::string& shareText) {
    ShareContent content;
    content.text = shareText + m_storeLink;  // nothing between them
    if (m_screenCapture)
        content.screenshot = m_screenCapture->CaptureScreen();
    content.anchorAtLastTouch = true;
    if (!m_shareSheet) {
        FinishedSharing(ShareResult::CLOSED);
        return;
    }
    // The sheet answers in a later frame, when this scene (and this service) may be gone.
    m_shareSheet->Share(content, [](ShareResult result) {
        if (m_instance)
            m_instance->FinishedSharing(result);
    });
}

void ShareService::FinishedSharing(ShareResult result) {
    Log::Debug("Finished sharing");
    Log::Debug("Share Result = ", ShareResultName(result));
    // Other results are only logged and leave the screens as they are.
    if (result == ShareResult::CLOSED && UIManager::m_instance) {
        UIManager::m_instance->ResetShareScreen();
        UIManager::m_instance->ShowShareResult(m_shareSheet ? m_shareSheet->SavedTo() : "");
    }
}

}  // namespace fs
