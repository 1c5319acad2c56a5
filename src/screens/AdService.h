#pragma once

#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/services/AdNetwork.h"

namespace fs {

// Where a banner would sit.
enum class AdPosition { Top, Bottom };

// The advertising service: keeps one interstitial and one rewarded video loaded, shows the
// interstitial when the player leaves a match for the menu and a rewarded video on request, and
// credits 3000 coins for every video that paid out. Its object survives scene reloads, so one
// service serves the whole run; a copy that a reload creates destroys itself at once.
class AdService : public Behaviour {
  public:
    static AdService* m_instance;
    static constexpr int kRewardCoins = 3000;

    // Handed in by the scene builder before Awake.
    AdNetwork* m_network = nullptr;

    std::string m_bannerID;
    std::string m_interstitialID;
    std::string m_rewardVideoID;
    // Ad unit ids of the build; the Android ones are used everywhere.
    std::string m_AndroidBanner;
    std::string m_AndroidInterstitial = "house-interstitial";
    std::string m_AndroidRewarded = "house-rewarded";
    std::string m_IOSBanner;
    std::string m_IOSInterstitial;
    std::string m_IOSRewarded;
    AdPosition m_bannerPosition = AdPosition::Bottom;
    std::shared_ptr<InterstitialAd> m_interstitialAd;
    RewardedVideoAd* m_rewardVideoAd = nullptr;
    bool m_isRewarded = false;  // the video being shown has paid out

    // Shows the interstitial as soon as it has loaded (looking again every frame).
    void ShowInterstitial();
    // Shows the rewarded video when one is loaded; nothing otherwise.
    void ShowRewarded();
    // Banners stay off: nothing requests one, and these do nothing.
    void ShowBanner() {}
    void HideBanner() {}
    // The banner request of the class; the house network has no banners and nothing calls it.
    void RequestBanner();
    // Replaces the interstitial by a new one of m_interstitialID and loads it.
    void RequestInterstitial();
    // Loads the next rewarded video of m_rewardVideoID.
    void RequestReward();
    // The video paid out.
    void PlayerRewarded(const AdReward& reward);
    // The video was closed: credits the coins when it had paid out, then loads the next one.
    void OnClosed();

    // True for a copy made by a reload, which is on its way out.
    bool isDuplicate() const { return m_duplicate; }

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    Routine IShowInterstitial();

    bool m_duplicate = false;
    int m_rewardedSubscription = 0;
    int m_closedSubscription = 0;
    bool m_waitingToShow = false;
};

}  // namespace fs
