#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Picture.h"
#include "platform/engine/Routine.h"
#include "platform/services/AdNetwork.h"

namespace fs {

class Button;
class OverlayLayer;
class Scene;
class SceneObject;
class Text;

// How the house-ad network behaves. Times are seconds of real time.
struct HouseAdOptions {
    double loadDelay = 1.0;  // from a load to loaded (or to its failure)
    bool loadFails = false;  // every load fails with "No fill"
    // An interstitial's close button appears after this countdown.
    double interstitialSeconds = 5;
    // A rewarded video pays out when it has run this long; its close button appears after
    // rewardedCloseAfter, and closing it before the end earns nothing.
    double rewardedSeconds = 15;
    double rewardedCloseAfter = 5;
    // Closes every ad as soon as it may be closed (runs that nobody watches).
    bool autoClose = false;
    // The advert's picture, and the close button's (a cross; without one the button reads
    // "Close").
    Sprite picture;
    Sprite closePicture;
    // What a paid-out video reports.
    AdReward reward{"coins", 3000};
};

// The game's own ad network: adverts for the game itself, shown full screen on an overlay layer
// of the scene with the advert's picture, a countdown and a close button that appears when the
// ad may be closed. Loads take a configurable delay and may be set to fail. Every event runs on
// the main thread in a later frame than the call that caused it.
class HouseAdNetwork : public AdNetwork {
  public:
    HouseAdNetwork(Scene& scene, HouseAdOptions options);
    ~HouseAdNetwork() override;
    HouseAdNetwork(const HouseAdNetwork&) = delete;
    HouseAdNetwork& operator=(const HouseAdNetwork&) = delete;

    void Initialize(std::function<void()> done) override;
    std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) override;
    RewardedVideoAd& RewardedVideo() override;

    HouseAdOptions& options() { return m_options; }

    // --- what tests and headless runs see and press ---
    bool showing() const { return m_shown != nullptr; }
    bool showingRewarded() const;
    // The close button while the shown ad may be closed, else nullptr.
    Button* closeButton() const;
    const std::string& countdownText() const;
    int shownCount() const { return m_shownCount; }
    int loadCount() const { return m_loadCount; }

    // One ad of the network: the interstitials and the single rewarded video.
    class Ad;

  private:
    friend class Ad;
    OverlayLayer& Layer();
    void BuildPanel();
    void StartLoad(Ad& ad);
    void StartShow(Ad& ad);
    void Close();
    void Hide();
    Routine ILoad(std::weak_ptr<Ad> ad, std::uint64_t generation);
    Routine IShow(std::weak_ptr<Ad> ad);

    Scene& m_scene;
    HouseAdOptions m_options;
    OverlayLayer* m_layer = nullptr;
    SceneObject* m_panel = nullptr;
    Text* m_countdown = nullptr;
    Text* m_title = nullptr;
    Button* m_close = nullptr;
    std::shared_ptr<Ad> m_rewarded;
    std::shared_ptr<Ad> m_shown;  // the ad on screen
    RoutineId m_showRoutine;
    int m_shownCount = 0;
    int m_loadCount = 0;
};

}  // namespace fs
