#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/services/Signal.h"

namespace fs {

// What a rewarded video reports when it pays out.
struct AdReward {
    std::string type;
    double amount = 0;
};

// A load request; the game sends plain ones (no targeting).
struct AdRequest {};

// One interstitial ad of an ad unit: loaded once, shown once. Its events arrive on the main
// thread in a later frame than the call that caused them.
class InterstitialAd {
  public:
    virtual ~InterstitialAd() = default;
    virtual void LoadAd(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    // Shows the ad when it is loaded; nothing otherwise.
    virtual void Show() = 0;
    // Stops the ad; no event of it is raised afterwards.
    virtual void Destroy() = 0;

    Signal<> onAdLoaded;
    Signal<std::string> onAdFailedToLoad;  // the error text
    Signal<> onAdOpening;
    Signal<> onAdClosed;
};

// The network's single rewarded-video object, loaded again for every video.
class RewardedVideoAd {
  public:
    virtual ~RewardedVideoAd() = default;
    virtual void LoadAd(const AdRequest& request, const std::string& adUnitId) = 0;
    virtual bool IsLoaded() const = 0;
    // Shows the loaded video; nothing when none is loaded.
    virtual void Show() = 0;

    Signal<> onAdLoaded;
    Signal<std::string> onAdFailedToLoad;
    Signal<> onAdOpening;
    Signal<AdReward> onAdRewarded;  // the video has paid out
    Signal<> onAdClosed;            // after onAdRewarded when it paid out
};

// The advertising network.
class AdNetwork {
  public:
    virtual ~AdNetwork() = default;
    // Starts the network; `done` runs on the main thread once it is ready.
    virtual void Initialize(std::function<void()> done) = 0;
    // A new interstitial of the ad unit, not loaded yet. Shared, so that an ad that raises an
    // event stays alive while its handlers run, even when a handler lets go of it.
    virtual std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) = 0;
    virtual RewardedVideoAd& RewardedVideo() = 0;
};

}  // namespace fs
