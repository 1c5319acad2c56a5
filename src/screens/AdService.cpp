#include "screens/AdService.h"

#include <cassert>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "profile/CloudService.h"
#include "screens/UIManager.h"

namespace fs {

AdService* AdService::m_instance = nullptr;

namespace {
// The window runs at 60 frames a second: looking again after 1/60 s of real time is the next
// frame there, and lets a run without a window move its virtual time on while it waits.
constexpr double kFrame = 1.0 / 60.0;
}  // namespace

void AdService::Awake() {
    if (m_instance && m_instance != this) {
        m_duplicate = true;
        scene().Destroy(&object());
        return;
    }
    assert(!object().parent() && "AdService lives on a top-level object");
    m_instance = this;
    object().DontDestroyOnLoad();
}

void AdService::OnDestroy() {
    if (m_instance == this)
        m_instance = nullptr;
    if (m_interstitialAd)
        m_interstitialAd->Destroy();
    if (m_rewardVideoAd) {
        m_rewardVideoAd->onAdRewarded.Unsubscribe(m_rewardedSubscription);
        m_rewardVideoAd->onAdClosed.Unsubscribe(m_closedSubscription);
    }
}

void AdService::Start() {
    if (m_duplicate)
        return;
    m_bannerID = m_AndroidBanner;
    m_interstitialID = m_AndroidInterstitial;
    m_rewardVideoID = m_AndroidRewarded;
    if (!m_network)
        return;
    m_network->Initialize([] {});
    RequestInterstitial();
    RequestReward();
}

void AdService::RequestBanner() {
    Log::Debug(">> >> RequestBanner");
}

void AdService::RequestInterstitial() {
    if (!m_network)
        return;
    if (m_interstitialAd)
        m_interstitialAd->Destroy();
    m_interstitialAd = m_network->CreateInterstitial(m_interstitialID);
    m_interstitialAd->onAdClosed.Subscribe([this] { RequestInterstitial(); });
    m_interstitialAd->LoadAd(AdRequest{});
}

void AdService::ShowInterstitial() {
    if (m_waitingToShow)
        return;  // one wait shows it; a second would show the next one as well
    StartCoroutine(IShowInterstitial());
}

Routine AdService::IShowInterstitial() {
    m_waitingToShow = true;
    while (!m_interstitialAd || !m_interstitialAd->IsLoaded())
        co_await WaitForSecondsRealtime(kFrame);
    m_waitingToShow = false;
    m_interstitialAd->Show();
}

void AdService::RequestReward() {
    if (!m_network)
        return;
    m_rewardVideoAd = &m_network->RewardedVideo();
    m_rewardVideoAd->LoadAd(AdRequest{}, m_rewardVideoID);
    // The network's single video object: its events are handled once, however often a video
    // is requested.
    if (m_closedSubscription == 0) {
        m_rewardedSubscription = m_rewardVideoAd->onAdRewarded.Subscribe(
            [this](const AdReward& r) { PlayerRewarded(r); });
        m_closedSubscription = m_rewardVideoAd->onAdClosed.Subscribe([this] { OnClosed(); });
    }
}

void AdService::ShowRewarded() {
    m_isRewarded = false;
    if (m_rewardVideoAd && m_rewardVideoAd->IsLoaded())
        m_rewardVideoAd->Show();
}

void AdService::PlayerRewarded(const AdReward& reward) {
    Log::Debug("Ödül türü: ", reward.type, " ", reward.amount);
    m_isRewarded = true;
}

void AdService::OnClosed() {
    if (m_isRewarded) {
        if (CloudService::m_instance)
            CloudService::m_instance->SetCoin(CloudService::m_coin + kRewardCoins);
        if (UIManager::m_instance)
            UIManager::m_instance->NewNotification(kRewardCoins);
    }
    m_isRewarded = false;  // a close pays once
    RequestReward();
}

}  // namespace fs
