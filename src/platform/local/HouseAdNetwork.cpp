/*
 * Shows a configured picture as an interstitial or rewarded ad, with a simulated load, a countdown
 * and a close button. An ad goes from Idle through Loading and Loaded to Showing, and back to Idle
 * when closed. Loading and showing run as coroutines on an overlay layer that is created when
 * first needed. The coroutines hold their ad weakly and check it again after each wait, while
 * m_shown owns the one ad on screen.
 */
#include "platform/local/HouseAdNetwork.h"

#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "platform/local/OverlayLayer.h"

namespace fs {

namespace {
enum class AdState { Idle, Loading, Loaded, Showing };

SceneObject* Child(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at) {
    SceneObject* o = scene.CreateObject(name, parent);
    o->localPosition = at;
    return o;
}
}  // namespace

// Both kinds of ad share one state machine; the interface seen by the game is the kind's.
class HouseAdNetwork::Ad : public InterstitialAd, public RewardedVideoAd {
  public:
    Ad(HouseAdNetwork& network, bool rewarded, std::string unitId)
        : m_network(&network), rewarded(rewarded), unitId(std::move(unitId)) {}

    // InterstitialAd and RewardedVideoAd
    void LoadAd(const AdRequest&) override { Load(); }
    void LoadAd(const AdRequest&, const std::string& adUnitId) override {
        unitId = adUnitId;
        Load();
    }
    bool IsLoaded() const override { return state == AdState::Loaded; }
    void Show() override {
        // Ignored unless a load has finished. After Detach the network pointer is null and Load,
        // Show and Destroy do nothing.
        if (m_network && state == AdState::Loaded)
            m_network->StartShow(*this);
    }
    void Destroy() override {
        if (!m_network)
            return;
        destroyed = true;
        // Makes a load still waiting in ILoad stale. An ad destroyed on screen disappears without
        // a Closed event, since only Hide is called, and the destroyed flag blocks later loads.
        ++generation;
        if (m_network->m_shown.get() == this)
            m_network->Hide();
        state = AdState::Idle;
    }

    // The events of the kind this ad is.
    Signal<>& Loaded() {
        return rewarded ? RewardedVideoAd::onAdLoaded : InterstitialAd::onAdLoaded;
    }
    Signal<std::string>& Failed() {
        return rewarded ? RewardedVideoAd::onAdFailedToLoad : InterstitialAd::onAdFailedToLoad;
    }
    Signal<>& Opening() {
        return rewarded ? RewardedVideoAd::onAdOpening : InterstitialAd::onAdOpening;
    }
    Signal<>& Closed() {
        return rewarded ? RewardedVideoAd::onAdClosed : InterstitialAd::onAdClosed;
    }

    // Loading again while a load is pending or done starts over; only an ad on screen refuses.
    void Load() {
        if (!m_network || destroyed || state == AdState::Showing)
            return;
        m_network->StartLoad(*this);
    }
    void Detach() { m_network = nullptr; }

    HouseAdNetwork* m_network;
    const bool rewarded;
    std::string unitId;
    AdState state = AdState::Idle;
    bool destroyed = false;
    bool earned = false;
    std::uint64_t generation = 0;
    // Lets the network hand out weak or shared references from a plain Ad reference. Set right
    // after construction, since it needs the owning shared_ptr.
    std::weak_ptr<Ad> self;
};

HouseAdNetwork::HouseAdNetwork(Scene& scene, HouseAdOptions options)
    : m_scene(scene), m_options(std::move(options)) {
    m_rewarded = std::make_shared<Ad>(*this, true, "");
    m_rewarded->self = m_rewarded;
}

HouseAdNetwork::~HouseAdNetwork() {
    m_rewarded->Detach();
    if (m_shown)
        m_shown->Detach();
    if (m_layer) {
        // The callback captures this, so it is removed before the layer is destroyed, and the
        // coroutines that use this network are stopped.
        m_layer->onDestroyed = nullptr;
        m_layer->StopAllCoroutines();
        m_scene.Destroy(&m_layer->object());
    }
}

OverlayLayer& HouseAdNetwork::Layer() {
    if (!m_layer) {
        m_layer = OverlayLayer::Create(m_scene, "HouseAdLayer");
        // If the scene destroys the layer, the pointers into it are cleared with it, and the next
        // Layer call builds a new one.
        m_layer->onDestroyed = [this] {
            m_layer = nullptr;
            m_panel = nullptr;
            m_countdown = m_title = nullptr;
            m_close = nullptr;
            m_shown.reset();
        };
        // Runs after m_layer is set, because BuildPanel hangs the panel on that layer.
        BuildPanel();
    }
    return *m_layer;
}

void HouseAdNetwork::BuildPanel() {
    Scene& s = m_scene;
    m_panel = Child(s, &m_layer->object(), "HouseAdPanel", {});
    m_panel->AddComponent<RectSize>(1920.0f, 1080.0f);
    Image* backdrop = m_panel->AddComponent<Image>();
    backdrop->color = {0.04f, 0.05f, 0.10f, 1};  // takes every click under the ad
    SceneObject* picture = Child(s, m_panel, "HouseAdPicture", {0, 40, 0});
    picture->AddComponent<RectSize>(720.0f, 720.0f);
    picture->AddComponent<Image>()->sprite = m_options.picture;
    m_title = Child(s, m_panel, "HouseAdTitle", {0, 470, 0})->AddComponent<Text>();
    m_countdown = Child(s, m_panel, "HouseAdCountdown", {0, -400, 0})->AddComponent<Text>();
    SceneObject* close = Child(s, m_panel, "HouseAdClose", {860, 470, 0});
    if (m_options.closePicture) {
        close->AddComponent<RectSize>(80.0f, 80.0f);
        close->AddComponent<Image>()->sprite = m_options.closePicture;
    } else {
        close->AddComponent<RectSize>(160.0f, 80.0f);
        close->AddComponent<Image>()->sprite = NamedSprite("button");
        Child(s, close, "HouseAdCloseLabel", {})->AddComponent<Text>()->text = "Close";
    }
    m_close = close->AddComponent<Button>();
    m_close->onClick = [this] { Close(); };
    close->SetActive(false);
    m_panel->SetActive(false);
}

std::shared_ptr<InterstitialAd> HouseAdNetwork::CreateInterstitial(const std::string& adUnitId) {
    auto ad = std::make_shared<Ad>(*this, false, adUnitId);
    ad->self = ad;
    // Shares ownership with ad but points at its InterstitialAd base, so the caller's copy keeps
    // the whole ad alive.
    return std::shared_ptr<InterstitialAd>(ad, static_cast<InterstitialAd*>(ad.get()));
}

RewardedVideoAd& HouseAdNetwork::RewardedVideo() {
    return *m_rewarded;
}

void HouseAdNetwork::Initialize(std::function<void()> done) {
    // Builds the layer now instead of at the first load. The completion is posted, so it does not
    // run inside this call.
    Layer();
    m_scene.Post([done = std::move(done)] {
        if (done)
            done();
    });
}

void HouseAdNetwork::StartLoad(Ad& ad) {
    ++m_loadCount;
    ad.state = AdState::Loading;
    // The raised generation is the ticket of this load. If a first load holds 1 and a second
    // starts with 2, the first wakes, sees the mismatch and ends without an event.
    Layer().StartCoroutine(ILoad(ad.self, ++ad.generation));
}

Routine HouseAdNetwork::ILoad(std::weak_ptr<Ad> weak, std::uint64_t generation) {
    co_await WaitForSecondsRealtime(m_options.loadDelay);
    std::shared_ptr<Ad> ad = weak.lock();
    if (!ad || ad->destroyed || ad->generation != generation || ad->state != AdState::Loading)
        co_return;
    if (m_options.loadFails) {
        // The state changes before the event is sent, so a listener already sees the result and
        // may start a new load.
        ad->state = AdState::Idle;
        ad->Failed().Emit("No fill");
    } else {
        ad->state = AdState::Loaded;
        ad->Loaded().Emit();
    }
}

void HouseAdNetwork::StartShow(Ad& ad) {
    // The refused ad stays Loaded, so it can still be shown later.
    if (m_shown)
        return;  // one ad on screen at a time
    OverlayLayer& layer = Layer();
    // Set before the coroutine starts, because IShow ends as soon as m_shown is not its ad.
    m_shown = ad.self.lock();
    ad.state = AdState::Showing;
    ad.earned = false;
    ++m_shownCount;
    m_title->text = ad.rewarded ? "Watch to the end for your free coins" : "Advertisement";
    m_countdown->text.clear();
    m_close->object().SetActive(false);
    m_panel->SetActive(true);
    layer.SetRaised(true);
    m_showRoutine = layer.StartCoroutine(IShow(ad.self));
}

// Drives one showing: Opening a frame after the start, then a loop that updates the countdown,
// grants the reward once at full length and reveals the close button when allowed. Closing a
// rewarded ad early stops this routine, so no reward is given.
Routine HouseAdNetwork::IShow(std::weak_ptr<Ad> weak) {
    const bool rewarded = weak.lock()->rewarded;
    co_await NextFrame{};
    if (auto ad = weak.lock())
        ad->Opening().Emit();
    const double length = rewarded ? m_options.rewardedSeconds : m_options.interstitialSeconds;
    // An interstitial can be closed only at its end. A rewarded ad may open its button earlier,
    // but never later than its length: a setting of 30 with a length of 10 gives 10.
    const double closable = rewarded ? std::min(m_options.rewardedCloseAfter, length) : length;
    double elapsed = 0;
    while (true) {
        double next = 1.0;
        {
            // The strong reference lives only inside this block, so the routine does not hold the
            // ad while it waits.
            std::shared_ptr<Ad> ad = weak.lock();
            if (!ad || m_shown != ad)
                co_return;
            const double left = length - elapsed;
            if (left > 0) {
                // Rounds up, so the text shows 1 until time is out. The small subtraction keeps a
                // rounding error just above 3 from showing as 4.
                const int seconds = static_cast<int>(std::ceil(left - 1e-9));
                m_countdown->text = rewarded ? "Reward in " + std::to_string(seconds) + " s"
                                             : std::to_string(seconds);
            } else if (rewarded && !ad->earned) {
                ad->earned = true;
                m_countdown->text = "Reward earned";
                ad->RewardedVideoAd::onAdRewarded.Emit(m_options.reward);
            } else if (!rewarded) {
                m_countdown->text.clear();
            }
            if (elapsed >= closable) {
                m_close->object().SetActive(true);
                // Nobody watches: the ad is closed once it has run to its end.
                if (m_options.autoClose && left <= 0) {
                    Close();
                    co_return;
                }
            }
            if (left <= 0 && elapsed >= closable)
                co_return;  // on screen until the player closes it
            // Waits at most a second, cut short to land on the next event. With a length of 5 and
            // the button at 2.5, the steps fall at 0, 1, 2, 2.5, 3.5, 4.5 and 5.
            if (left > 0)
                next = std::min(next, left);
            if (elapsed < closable)
                next = std::min(next, closable - elapsed);
        }
        co_await WaitForSecondsRealtime(next);
        elapsed += next;
    }
}

void HouseAdNetwork::Close() {
    // This copy keeps the ad alive, since Hide drops m_shown, which may be the last owner.
    std::shared_ptr<Ad> ad = m_shown;
    if (!ad)
        return;
    Hide();
    // Idle before the event, so a Closed listener can load the next ad at once; Load refuses an ad
    // that is still Showing.
    ad->state = AdState::Idle;
    ad->Closed().Emit();
}

// Clears the screen without touching the ad's state or events, which are left to Close and
// Destroy. The null checks cover a layer that is already gone.
void HouseAdNetwork::Hide() {
    if (m_layer && m_showRoutine)
        m_layer->StopCoroutine(m_showRoutine);
    m_showRoutine = {};
    m_shown.reset();
    if (m_panel)
        m_panel->SetActive(false);
    if (m_layer)
        m_layer->SetRaised(false);
}

bool HouseAdNetwork::showingRewarded() const {
    return m_shown && m_shown->rewarded;
}

// Null until the button is really on screen, so a caller cannot press it before the ad may be
// closed.
Button* HouseAdNetwork::closeButton() const {
    if (!m_shown || !m_close || !m_close->object().activeSelf())
        return nullptr;
    return m_close;
}

const std::string& HouseAdNetwork::countdownText() const {
    // Static, so the returned reference stays valid when no countdown text exists.
    static const std::string kNone;
    return m_countdown ? m_countdown->text : kNone;
}

}  // namespace fs
