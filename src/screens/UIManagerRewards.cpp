// The free-coin buttons, the bonus spinner and sharing of UIManager.
#include "platform/engine/SceneObject.h"
#include "platform/engine/Widgets.h"
#include "profile/CloudService.h"
#include "profile/DailyRewardManager.h"
#include "screens/AdService.h"
#include "screens/InfoPanels.h"
#include "screens/ShareService.h"
#include "screens/SpinnerOverlay.h"
#include "screens/TableOverlays.h"
#include "screens/UIManager.h"

namespace fs {

// The reward is requested before the coin texts are refreshed, and the amount is written before
// the overlay opens. Without a reward manager nothing opens, so the message cannot announce coins
// that were not requested.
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

// Only asks for the video; no coins are added and no text is refreshed here.
void UIManager::FreeCoinButton() {
    if (AdService::m_instance)
        AdService::m_instance->ShowRewarded();
}

void UIManager::DoubleRewardButton() {
    if (AdService::m_instance)
        AdService::m_instance->ShowRewarded();
}

// The share view has to be up before the share service is called, because the picture is taken
// from the screen. Without a finish overlay the screenshot is still shared, with an empty text.
void UIManager::ShareScreenButton() {
    auto* finish = Screen<FinishOverlay>();
    if (finish)
        finish->ShowShareView();
    if (ShareService::m_instance)
        ShareService::m_instance->ShareScreenShotUsingShareSheet(finish ? finish->ShareText()
                                                                        : std::string());
}

// Undoes the switch made by ShareScreenButton, which leaves the share view up.
void UIManager::ResetShareScreen() {
    if (auto* finish = Screen<FinishOverlay>())
        finish->ShowRanking();
}

void UIManager::ShowShareResult(const std::string& savedTo) {
    if (auto* finish = Screen<FinishOverlay>())
        finish->SetShareResult(savedTo);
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
