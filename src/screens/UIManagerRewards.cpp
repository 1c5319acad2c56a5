// The free-coin buttons, the bonus spinner and sharing of UIManager.
#include "platform/engine/SceneObject.h"
#include "platform/engine/Widgets.h"
#include "profile/CloudService.h"
#include "profile/DailyRewardManager.h"
#include "screens/AdService.h"
#include "screens/InfoPanels.h"
#include "screens/ShareService.h"
#include "screens/SpinnerOverlay.h"
#include "screens/UIManager.h"

namespace fs {

void UIManager::BonusButton() {
    if (!DailyRewardManager::m_instance)
        return;
    DailyRewardManager::m_instance->Reward();
    RefreshCoinTexts();
    if (auto* reward = Screen<DailyRewardOverlay>())
        reward->SetAmount(SignedAmount(DailyRewardManager::kReward) + " coins");
    ShowOverlay<DailyRewardOverlay>(true);
}

void UIManager::CloseDailyRewardButton() {
    ShowOverlay<DailyRewardOverlay>(false);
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
    ShowOverlay<SpinnerOverlay>(true);
}

void UIManager::CloseSpinnerButton() {
    ShowOverlay<SpinnerOverlay>(false);
    // The spins changed the balance the menu shows.
    RefreshCoinTexts();
}

}  // namespace fs
