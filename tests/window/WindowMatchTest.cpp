// One offline match played in the real window with scripted clicks, to the finish and home.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "app/GameSession.h"
#include "app/PhotoPickerPanel.h"
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "platform/engine/LocalSettings.h"
#include "platform/engine/Log.h"
#include "platform/engine/PictureCodec.h"
#include "platform/engine/Random.h"
#include "platform/engine/Widgets.h"
#include "platform/sdl/SdlApp.h"
#include "platform/sdl/SdlAudioOutput.h"
#include "platform/sdl/SdlDevice.h"
#include "profile/CloudService.h"
#include "rules/StrongArrangement.h"
#include "screens/MenuPanels.h"
#include "screens/TableOverlays.h"
#include "screens/TablePanel.h"
#include "screens/UIManager.h"
#include "seats/Player.h"

namespace fs {
namespace {

// Shared fixture for the tests that open a real SDL window. SetUp gives each test a seeded default
// random generator, a reset cloud cache and a capture path with nothing at it; TearDown resets the
// cache, reseeds the generator from the system and deletes the captures, so the next test starts
// from none of this.
class WindowMatch : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without a display, SDL's offscreen driver; EGL stays unloaded either way.
        if (!std::getenv("DISPLAY"))
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // SDL looks at these variables when it starts its subsystems, so they have to be set
        // before SdlApp::Open runs.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_VIDEO_EGL_DRIVER", "none", 1);
        // The process id keeps test processes running side by side out of each other's captures.
        // An id can come round again, so anything left at the path is removed first: the match
        // test reads every file it finds there.
        dir = std::filesystem::temp_directory_path() /
              ("foursets-window-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        Random::SeedDefault(7);
        CloudService::ResetCache();
    }
    void TearDown() override {
        CloudService::ResetCache();
        Random::ReseedDefaultFromSystem();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

// Reads the target's position at the moment of the call, so the object must already be where it
// will be clicked. The click takes effect in a later Step, and several may be pushed before one.
void Click(SdlApp& app, SceneObject& target) {
    app.PushClick(target.position());
}

TEST_F(WindowMatch, PlaysAMatchWithTheMouseToTheFinishAndHome) {
    MemoryLogSink errors(LogLevel::Error);
    Log::AddSink(&errors);
    auto session = GameSession::OpenInMemory();
    WindowOptions options;
    options.hidden = true;
    options.vsync = false;
    options.softwareRenderer = true;
    options.audio = false;
    options.captureDir = dir.string();
    options.captureDelay = 0;
    // Gives each capture the name of the panel on top. Before the UI manager exists, or with no
    // panel up, the name is empty.
    options.captureName = [] {
        UIManager* ui = UIManager::m_instance;
        SceneObject* shown = ui ? ui->TopPanel() : nullptr;
        return shown ? shown->name() : std::string();
    };
    std::string error;
    auto app = SdlApp::Open(session->scene(), options, &error);
    ASSERT_TRUE(app) << error;
    PhotoPickerPanel picker(session->scene());
    session->Load(nullptr, &app->shell(), &picker);

    // The condition is tested before each frame, so one that already holds costs no step, and once
    // more after the last frame. The limit is simulated time: 600 frames of 1/60 are ten seconds.
    auto stepUntil = [&](const std::function<bool()>& done, int frames) {
        for (int i = 0; i < frames; ++i) {
            if (done())
                return true;
            app->Step(1.0 / 60);
        }
        return done();
    };
    ASSERT_TRUE(stepUntil(GameSession::AtMainMenu, 600));
    CloudService::m_instance->SetGameSpeed(0.5);

    UIManager& ui = *UIManager::m_instance;
    Click(*app, *ui.MainMenuRoot()->Find("PlayNowButton"));
    ASSERT_TRUE(stepUntil([&] { return ui.ShownPanel() == ui.m_gamePanel; }, 60));
    // The player's clicks go through the window whenever the ready panel is up; in between,
    // the scene jumps from wake-up to wake-up without drawing, to keep the test short.
    bool autoPlay = false;
    // These flags let the auto-play and hint buttons be clicked on the first ready panel only; the
    // check after the loop expects auto mode to be on still.
    bool hinted = false;
    bool finished = false;
    // The limit counts passes, not frames: a pass either serves the ready panel or makes one jump.
    // If it runs out, finished stays false and the assertion below ends the test.
    for (int i = 0; i < 200000 && !finished; ++i) {
        if (ui.FinishShown()) {
            finished = true;
        } else if (ui.Table().m_readyGamePanel->activeInHierarchy()) {
            if (!autoPlay) {
                Click(*app, ui.Table().m_autoPlayButton->object());
                autoPlay = true;
            }
            if (!hinted) {
                // The first hand takes the hint: the hand moves into the strong order.
                Player& local = *CardManager::m_instance->m_player;
                // The cards are copied before the click, because the hint reorders them. Sorting
                // by address removes the displayed order from the input, and std::less gives
                // pointers a total order.
                CardList hand = local.CardsInPlayOrder();
                std::sort(hand.begin(), hand.end(), std::less<const Card*>());
                Click(*app, *ui.Table().m_hintButton);
                // The hint click must be handled before the new order is read.
                app->Step(1.0 / 60);
                EXPECT_EQ(local.CardsInPlayOrder(), StrongArrangement(hand, 0, kHintSeed).Best());
                hinted = true;
            } else {
                Click(*app, *ui.Table().m_autoSortButton);
            }
            Click(*app, *ui.Table().m_readyGamePanel->Find("ReadyButton"));
            app->Step(1.0 / 60);
        } else {
            session->driver().JumpToNextWake();
        }
    }
    ASSERT_TRUE(finished);
    EXPECT_TRUE(GameManager::m_instance->m_autoMode);
    // The finish can be reached by a jump, which draws nothing, so this frame puts the finish
    // panel on screen and into the captures before Home leaves it.
    app->Step(1.0 / 60);
    Click(*app, *ui.RootOf<FinishOverlay>()->Find("HomeButton"));
    ASSERT_TRUE(stepUntil(GameSession::AtMainMenu, 120));
    app->Step(1.0 / 60);
    Log::RemoveSink(&errors);

    // Every screen of the road was drawn at the window's size.
    std::set<std::string> seen;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        // Cuts the four characters of "003-" and the four of ".png": the example has 17
        // characters, so 9 are taken from index 4, giving "GamePanel". The set folds repeated
        // captures of one panel together.
        seen.insert(name.substr(4, name.size() - 8));  // "003-GamePanel.png"
        auto picture = LoadPictureFile(entry.path().string());
        ASSERT_TRUE(picture) << name;
        EXPECT_EQ(picture->width, 1280) << name;
        EXPECT_EQ(picture->height, 720) << name;
    }
    // These three are the required stops; other names among the captures are accepted.
    for (const char* panel : {"MainPanel", "GamePanel", "FinishGamePanel"}) {
        EXPECT_TRUE(seen.count(panel)) << panel;
    }
    // "ERRR Contains" is the arrangement's normal course; nothing else went wrong.
    for (const std::string& line : errors.Texts())
        EXPECT_EQ(line, "ERRR Contains");
}

}  // namespace
}  // namespace fs

namespace fs {
namespace {

// Adds a window without captures for short input tests. Each test calls Open itself, after SetUp
// has prepared the environment.
class WindowInput : public WindowMatch {
  protected:
    void Open() {
        session = GameSession::OpenInMemory();
        WindowOptions options;
        options.hidden = true;
        options.vsync = false;
        options.softwareRenderer = true;
        options.audio = false;
        std::string error;
        app = SdlApp::Open(session->scene(), options, &error);
        ASSERT_TRUE(app) << error;
        session->Load(nullptr, &app->shell());
        for (int i = 0; i < 600 && !GameSession::AtMainMenu(); ++i)
            app->Step(1.0 / 60);
        ASSERT_TRUE(GameSession::AtMainMenu());
    }
    // Members are destroyed in reverse order, so the app, opened on the session's scene, goes
    // before the session.
    std::unique_ptr<GameSession> session;
    std::unique_ptr<SdlApp> app;
};

TEST_F(WindowInput, DraggingTheLeftmostCardToTheFarRightPutsItLast) {
    Open();
    UIManager& ui = *UIManager::m_instance;
    ui.PlayNowButton();
    // The local hand is open for dragging once its deal animation has ended.
    ASSERT_TRUE(
        session->driver().RunUntil([&] { return ui.Table().m_readyGamePanel->activeSelf(); }, 10));
    // The drag's starting point is computed from a card's position, so the cards must have stopped
    // moving.
    for (int i = 0; i < 120; ++i)
        app->Step(1.0 / 60);  // the fan settles
    SceneObject* hand = CardManager::m_instance->m_player->m_cardPosition;
    ASSERT_EQ(hand->childCount(), 13);
    // The pointer identifies the card after the move: child 0 is the leftmost and child 12 the
    // last.
    SceneObject* first = hand->GetChild(0);
    // Grab the visible corner of the leftmost card.
    Vec3 from = first->position() + Vec3{-40, 60, 0};
    app->PushDrag(from, {900, -400, 0}, 12);
    for (int i = 0; i < 30; ++i)
        app->Step(1.0 / 60);
    // The count shows that the card was moved within the hand, neither lost nor doubled.
    ASSERT_EQ(hand->childCount(), 13);
    EXPECT_EQ(hand->GetChild(12), first);
}

TEST_F(WindowInput, SliderMovedByTheMouseWritesTheProfileButtonsObeyInteractable) {
    Open();
    UIManager& ui = *UIManager::m_instance;
    ui.SettingsPanel();
    for (int i = 0; i < 20; ++i)
        app->Step(1.0 / 60);  // the panel's show animation ends
    // The checks below rely on sound being on at first: the click turns it off, the drag on again.
    ASSERT_TRUE(CloudService::m_audio);
    // An on/off option is a switch: each press turns it over once, whatever the pointer does.
    SceneObject& slider = ui.panels().Get<SettingsScreen>()->audio()->object();
    app->PushClick(slider.position());
    for (int i = 0; i < 10; ++i)
        app->Step(1.0 / 60);
    EXPECT_FALSE(CloudService::m_audio);
    // Crosses the switch from 50 left of its position to 50 right. Were press and release both to
    // count, the value would turn twice and end false.
    app->PushDrag(slider.position() + Vec3{-50, 0, 0}, slider.position() + Vec3{50, 0, 0}, 6);
    for (int i = 0; i < 10; ++i)
        app->Step(1.0 / 60);
    EXPECT_TRUE(CloudService::m_audio);
    // The game speed is a slider that shows its value.
    SceneObject& speed = ui.panels().Get<SettingsScreen>()->speed()->object();
    app->PushDrag(speed.position(), speed.position() + Vec3{250, 0, 0}, 6);
    for (int i = 0; i < 10; ++i)
        app->Step(1.0 / 60);
    EXPECT_DOUBLE_EQ(CloudService::m_gameSpeed, 4.0);
    EXPECT_EQ(speed.Find("SpeedSliderValue")->GetComponent<Text>()->text, "4.0 s");

    // A disabled button does nothing.
    ui.NotEnoughPanel();
    LocalSettings::Current().SetInt("MAIL", 1);
    ui.NotEnoughPanel();
    // Kept from before the click: the disabled button must leave the coins unchanged and the panel
    // still showing.
    const double coins = CloudService::m_coin;
    app->PushClick(ui.panels().Get<NotEnoughScreen>()->mail()->object().position());
    for (int i = 0; i < 5; ++i)
        app->Step(1.0 / 60);
    EXPECT_EQ(CloudService::m_coin, coins);
    EXPECT_EQ(ui.ShownPanel(), ui.RootOf<NotEnoughScreen>());
}

}  // namespace
}  // namespace fs
