// The free-coin buttons, the bonus spinner and sharing of UIManager.
#include "platform/engine/SceneObject.h"
#include "platform/engine/Widgets.h"
#include "profile/CloudService.h"
#include "profile/DailyRewardManager.h"
#include "screens/AdService.h"
#include "screens/ShareService.h"
#include "screens/UIManager.h"

namespace fs {

void UIManager::BonusButton() {
    if (!DailyRewardManager::m_instance)
        return;
    DailyRewardManager::m_instance->Reward();
    RefreshCoinTexts();
    if (m_dailyRewardText)
        m_dailyRewardText->text = SignedAmount(DailyRewardManager::kReward) + " coins";
    ShowOverlay(m_dailyRewardPanel, true);
}

void UIManager::CloseDailyRewardButton() {
    ShowOverlay(m_dailyRewardPanel, false);
}

void UIManager::FreeCoinButton() {
    if (AdService::m_instance)
        AdService::m_instance->ShowRewarded();
}

void UIManager::DoubleRewardButton() {
    if (AdService::m_instance)
        AdService::m_instance->ShowRewarded();
}

void UIManager::ShareScreenButton() {
    if (m_finishPanelFinish)
        m_finishPanelFinish->SetActive(false);
    if (m_sharePanelFinish)
        m_sharePanelFinish->SetActive(true);
    if (ShareService::m_instance)
        ShareService::m_instance->ShareScreenShotUsingShareSheet(
            m_shareTextFinish ? m_shareTextFinish->text : std::string());
}

void UIManager::ResetShareScreen() {
    if (m_finishPanelFinish)
        m_finishPanelFinish->SetActive(true);
    if (m_sharePanelFinish)
        m_sharePanelFinish->SetActive(false);
}

void UIManager::ShowShareResult(const std::string& savedTo) {
    if (!m_shareResultFinish)
        return;
    m_shareResultFinish->text = savedTo.empty()
                                    ? "Shared: the message is on the clipboard."
                                    : "Saved to " + savedTo + " - the message is on the clipboard.";
}

void UIManager::SpinnerButton() {
    ShowOverlay(m_spinnerPanel, true);
}

void UIManager::CloseSpinnerButton() {
    ShowOverlay(m_spinnerPanel, false);
    // The spins changed the balance the menu shows.
    RefreshCoinTexts();
}

}  // namespace fs
