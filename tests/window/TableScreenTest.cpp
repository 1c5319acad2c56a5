// The table and its overlays in the real window: automatic play in every hand, the scoreboard's
// lines, what Escape closes, the first frame, and a layout check over a scripted match.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/GameSession.h"
#include "app/PanelInput.h"
#include "app/PhotoPickerPanel.h"
#include "app/ServicePanels.h"
#include "cards/CardDisplay.h"
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "platform/engine/PictureCodec.h"
#include "platform/engine/Random.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "platform/sdl/DrawList.h"
#include "platform/sdl/PointerInput.h"
#include "platform/sdl/SceneRenderer.h"
#include "platform/sdl/SdlApp.h"
#include "platform/sdl/SdlDevice.h"
#include "profile/CloudService.h"
#include "protocol/Types.h"
#include "rules/CardContent.h"
#include "screens/InfoPanels.h"
#include "screens/MainMenuScreen.h"
#include "screens/MenuPanels.h"
#include "screens/ObjectShake.h"
#include "screens/PanelStack.h"
#include "screens/RoomPanels.h"
#include "screens/SpinnerOverlay.h"
#include "screens/TableOverlays.h"
#include "screens/TablePanel.h"
#include "screens/UIManager.h"
#include "screens/Widgets.h"
#include "seats/CurvedHand.h"
#include "seats/Player.h"

namespace fs {
namespace {

class TableWindow : public ::testing::Test {
  public:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_VIDEO_EGL_DRIVER", "none", 1);
        Random::SeedDefault(11);
        CloudService::ResetCache();
    }
    void TearDown() override {
        services.reset();
        picker.reset();
        app.reset();
        session.reset();
        CloudService::ResetCache();
        Random::ReseedDefaultFromSystem();
    }
    // The game in a hidden window of w x h, loaded; `toMenu` waits for the main menu.
    void Open(int w = 1280, int h = 720, bool toMenu = true) {
        session = GameSession::OpenInMemory();
        WindowOptions options;
        options.width = w;
        options.height = h;
        options.hidden = true;
        options.vsync = false;
        options.softwareRenderer = true;
        options.audio = false;
        std::string error;
        app = SdlApp::Open(session->scene(), options, &error);
        ASSERT_TRUE(app) << error;
        picker = std::make_unique<PhotoPickerPanel>(session->scene());
        services = std::make_unique<ServicePanels>(session->scene(), session->localGameServices(),
                                                   "local");
        RouteInputToPanels(app->input());
        session->Load(nullptr, &app->shell(), picker.get(), services.get());
        if (toMenu) {
            ASSERT_TRUE(StepUntil(GameSession::AtMainMenu, 600));
            CloudService::m_instance->SetGameSpeed(0.5);
        }
    }
    bool StepUntil(const std::function<bool()>& done, int frames) {
        for (int i = 0; i < frames && !done(); ++i)
            app->Step(1.0 / 60);
        return done();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            app->Step(1.0 / 60);
    }
    void Click(SceneObject& target) {
        app->PushClick(target.position());
        app->Step(1.0 / 60);
    }
    void Escape() {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_ESCAPE;
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        SDL_PushEvent(&e);
        app->Step(1.0 / 60);
    }
    UIManager& Ui() { return *UIManager::m_instance; }
    // Starts an offline match and waits for the ready panel of its first hand.
    void ToTable() {
        Click(*Ui().MainMenuRoot()->Find("PlayNowButton"));
        ASSERT_TRUE(session->driver().RunUntil(
            [&] { return Ui().Table().m_readyGamePanel->activeInHierarchy(); }, 20));
        Frames(2);
    }

    std::unique_ptr<GameSession> session;
    std::unique_ptr<SdlApp> app;
    std::unique_ptr<PhotoPickerPanel> picker;
    std::unique_ptr<ServicePanels> services;
};

// Plays hands as the player does: at each ready panel `arrange` runs, then Ready is clicked;
// the Play button is clicked whenever it waits. `moment` runs after every step of the script.
// Returns the number of hands that reached their ready panel.
int PlayHands(GameSession& s, SdlApp& app, int hands, const std::function<void(int hand)>& arrange,
              const std::function<void()>& moment = nullptr) {
    UIManager& ui = *UIManager::m_instance;
    int hand = 0;
    const MatchState& match = GameManager::m_instance->Model();
    int arranged = -1;  // the hands closed when a hand was last arranged
    for (int i = 0; i < 200000; ++i) {
        if (moment)
            moment();
        if (ui.FinishShown())
            break;
        if (ui.Table().m_readyGamePanel->activeInHierarchy()) {
            if (match.HandsPlayed() != arranged) {
                arranged = match.HandsPlayed();
                if (++hand > hands)
                    return hands;
                arrange(hand);
            }
            app.PushClick(ui.Table().m_readyGamePanel->Find("ReadyButton")->position());
            app.Step(1.0 / 60);
        } else if (ui.playButtonActive()) {
            app.PushClick(ui.Table().m_playButton->object().position());
            app.Step(1.0 / 60);
        } else {
            s.driver().JumpToNextWake();
        }
    }
    return hand;
}

TEST_F(TableWindow, AutoPlaySwitchesOnAndOffInEveryHand) {
    Open();
    ToTable();
    UIManager& ui = Ui();
    std::vector<std::string> failures;
    const int played = PlayHands(*session, *app, 3, [&](int hand) {
        // On, off, and on again for the hand: each click through the window changes it.
        for (bool expected : {true, false, true}) {
            Click(ui.Table().m_autoPlayButton->object());
            if (ui.Table().m_autoPlayIcon->activeSelf() != expected ||
                GameManager::m_instance->m_autoMode != expected) {
                failures.push_back("hand " + std::to_string(hand));
            }
        }
        // Back off, so the next hand starts from off and the player plays this one.
        Click(ui.Table().m_autoPlayButton->object());
    });
    EXPECT_EQ(played, 3);
    EXPECT_TRUE(failures.empty()) << failures.front();
}

// Auto play is a switch that says whether it is on: on, it readies the hand being arranged and
// plays every turn and every later hand with nobody touching anything, until switched off.
TEST_F(TableWindow, AutoPlayPlaysTheRestOfTheMatchUntilSwitchedOff) {
    Open();
    ToTable();
    UIManager& ui = Ui();
    SceneObject& button = ui.Table().m_autoPlayButton->object();
    Text* label = button.Find("AutoPlayButtonLabel")->GetComponent<Text>();
    EXPECT_EQ(label->text, "Auto: off");
    Click(button);
    EXPECT_EQ(label->text, "Auto: on");
    const MatchState& match = GameManager::m_instance->Model();
    const int closed = match.HandsPlayed();
    ASSERT_TRUE(session->driver().RunUntil(
        [&] { return match.HandsPlayed() >= closed + 2 || ui.FinishShown(); }, 900))
        << "auto play left the hands to the player";
    ASSERT_FALSE(ui.FinishShown());
    ASSERT_TRUE(session->driver().RunUntil([&] { return button.activeInHierarchy(); }, 60));
    Frames(1);
    Click(button);
    EXPECT_EQ(label->text, "Auto: off");
    // The next hand waits for the player's Ready.
    ASSERT_TRUE(session->driver().RunUntil(
        [&] { return ui.Table().m_readyGamePanel->activeInHierarchy(); }, 300));
    session->driver().RunFor(5, 0.1);
    EXPECT_TRUE(ui.Table().m_readyGamePanel->activeInHierarchy()) << "readied without the player";
}

// Whenever a trick is taken, the arrow is drawn over every card and coin and points from the pot
// at the seat that took it.
TEST_F(TableWindow, TrickArrowLiesOverTheCardsAndPointsAtTheWinner) {
    Open();
    ToTable();
    UIManager& ui = Ui();
    GameManager& gm = *GameManager::m_instance;
    int tricks = 0;
    std::vector<std::string> failures;
    bool shown = false;  // at the last moment
    PlayHands(
        *session, *app, 2, [](int) {},
        [&] {
            const bool wasShown =
                std::exchange(shown, ui.Table().m_winnedArrowNextPanel->activeInHierarchy());
            if (!shown || wasShown)
                return;
            const Player* winner = gm.PlayerAt(gm.LastTrickWinner());
            ++tricks;
            const std::vector<DrawItem> items = BuildDrawList(session->scene());
            size_t arrow = items.size(), lastCardOrCoin = 0;
            for (size_t i = 0; i < items.size(); ++i) {
                const SceneObject& o = *items[i].object;
                if (o.name() == "WinnedArrowHead")
                    arrow = i;
                else if (o.GetComponent<CardDisplay>() || o.IsChildOf(ui.Table().m_coinInTable))
                    lastCardOrCoin = i;
            }
            const std::string at = "trick " + std::to_string(tricks) + ": ";
            if (arrow == items.size() || items[arrow].alpha < 0.99f) {
                failures.push_back(at + "the arrow is not drawn");
                return;
            }
            if (arrow < lastCardOrCoin)
                failures.push_back(at + "a card or coin lies over the arrow");
            const SceneObject& head = *items[arrow].object;
            const Vec3 points = head.rotation().Rotate({1, 0, 0});
            const Vec3 toWinner = winner->m_tablePosition->position() - head.position();
            const float cos = (points.x * toWinner.x + points.y * toWinner.y) /
                              std::hypot(points.x, points.y) / std::hypot(toWinner.x, toWinner.y);
            if (cos < 0.99f)
                failures.push_back(at + "the arrow does not point at " + winner->object().name());
        });
    EXPECT_GE(tricks, 4);
    EXPECT_TRUE(failures.empty()) << failures.front();
}

// The world box of a drawn item, as an axis-aligned rectangle.
struct Rect {
    float x0, y0, x1, y1;
    bool Overlaps(const Rect& o, float margin = 1) const {
        return x0 + margin < o.x1 && o.x0 + margin < x1 && y0 + margin < o.y1 && o.y0 + margin < y1;
    }
    bool Inside(const Rect& o) const {
        return x0 >= o.x0 - 0.5f && x1 <= o.x1 + 0.5f && y0 >= o.y0 - 0.5f && y1 <= o.y1 + 0.5f;
    }
};

// Whether a draw item puts anything on the screen.
bool Visible(const DrawItem& it) {
    return (it.image && it.image->color.a * it.alpha > 0) ||
           (it.text && !it.text->text.empty() && it.alpha > 0);
}

Rect RectOf(const BoxTransform& b) {
    Rect r{1e9f, 1e9f, -1e9f, -1e9f};
    for (float u : {-0.5f, 0.5f}) {
        for (float v : {-0.5f, 0.5f}) {
            Vec3 p = b.At(u, v);
            r = {std::min(r.x0, p.x), std::min(r.y0, p.y), std::max(r.x1, p.x),
                 std::max(r.y1, p.y)};
        }
    }
    return r;
}

TEST_F(TableWindow, ScoreboardShowsOneLinePerHandTotalsAtTheFootOnAnOpaquePanel) {
    Open();
    ToTable();
    UIManager& ui = Ui();
    // The longest match, 19 hands, nobody at the target before the last: the points of seat s in
    // hand k are 60 and 50 in turn.
    const int hands = kMaxHands;
    auto points = [](int s, int k) { return (s + k) % 2 ? 60 : 50; };
    std::string text = "phase over\nleader local\nturn 0\ntricks 0\n";
    std::array<int, 4> totals{};
    for (int k = 1; k <= hands; ++k) {
        text += "points " + std::to_string(k);
        for (int s = 0; s < 4; ++s) {
            text += " " + std::to_string(points(s, k));
            totals[s] += points(s, k);
        }
        text += "\n";
    }
    for (Seat s : kPlayOrder)
        text += "seat " + std::string(SeatName(s)) + " waiting hand table pile\n";
    Result<MatchState> match = MatchState::FromText(text);
    ASSERT_TRUE(match) << match.error();
    GameManager::m_instance->TakeUpMatch(*match);
    ui.ScoreboardButton();
    ui.ScoreboardButton();  // opening it twice shows each row once
    Frames(2);

    const std::vector<DrawItem> items = BuildDrawList(session->scene());
    auto itemOf = [&](const SceneObject* o) -> const DrawItem* {
        for (const DrawItem& it : items) {
            if (it.object == o)
                return &it;
        }
        return nullptr;
    };
    const DrawItem* panel = itemOf(ui.RootOf<ScoreboardOverlay>());
    ASSERT_TRUE(panel && panel->image);
    EXPECT_FLOAT_EQ(panel->image->color.a * panel->alpha, 1) << "the table shows through";
    const Rect panelRect = RectOf(panel->box);
    // Nothing of the table is drawn over the panel where they meet.
    const auto panelAt =
        std::find_if(items.begin(), items.end(), [&](const DrawItem& it) { return &it == panel; });
    for (auto it = panelAt + 1; it != items.end(); ++it) {
        if (it->object->IsChildOf(ui.RootOf<ScoreboardOverlay>()))
            continue;
        if (it->image || it->text) {
            EXPECT_FALSE(RectOf(it->box).Overlaps(panelRect)) << it->object->name();
        }
    }

    for (int s = 0; s < 4; ++s) {
        const ScoreboardOverlay::Column& col =
            ui.panels().Get<ScoreboardOverlay>()->column(kPlayOrder[static_cast<size_t>(s)]);
        std::vector<std::pair<int, Rect>> lines;  // hand shown, line box
        for (int i = 0; i < col.rows->childCount(); ++i) {
            SceneObject* row = col.rows->GetChild(i);
            if (row->IsPendingDestroy() || !row->activeSelf())
                continue;
            const DrawItem* hand = itemOf(row->Find("Hand"));
            const DrawItem* score = itemOf(row->Find("Score"));
            ASSERT_TRUE(hand && score);
            const int k = std::stoi(hand->text->text);
            EXPECT_EQ(score->text->text, std::to_string(points(s, k)));
            lines.push_back({k, RectOf(hand->box)});
            // Readable: at least 15 units of type, 10 pixels at 1280 x 720.
            const float font = hand->textStyle->fontSize * row->localScale.y;
            EXPECT_GE(font, 15.0f);
        }
        ASSERT_EQ(lines.size(), static_cast<size_t>(hands)) << "column " << s;
        const Rect total = RectOf(itemOf(&col.total->object())->box);
        EXPECT_EQ(col.total->text, std::to_string(totals[s]));
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].first, static_cast<int>(i) + 1);
            EXPECT_TRUE(lines[i].second.Inside(panelRect));
            EXPECT_LT(total.y1, lines[i].second.y0) << "the total stands below every line";
            if (i > 0) {
                EXPECT_FALSE(lines[i].second.Overlaps(lines[i - 1].second, 0))
                    << "hands " << i << " and " << i + 1 << " share a line";
                EXPECT_LT(lines[i].second.y1, lines[i - 1].second.y1);
            }
        }
    }
}

struct EscapeCase {
    const char* name;
    std::function<void(TableWindow&)> open;
    std::function<bool(TableWindow&)> isOpen;
    std::function<bool(TableWindow&)> behind;  // what must still be shown after Escape
};

// Whether the screen shown is the registered one of class T, or the one whose root is given.
template <typename T>
std::function<bool(TableWindow&)> Showing() {
    return [](TableWindow& t) { return t.Ui().ShownPanel() == t.Ui().panels().Get<T>()->root(); };
}
std::function<bool(TableWindow&)> Showing(SceneObject* UIManager::*root) {
    return [root](TableWindow& t) { return t.Ui().ShownPanel() == t.Ui().*root; };
}
template <typename T>
std::function<bool(TableWindow&)> Active() {
    return [](TableWindow& t) { return t.Ui().RootOf<T>()->activeSelf(); };
}

TEST_F(TableWindow, EscapeClosesTheTopmostPanelAndOnTheBareTableAsksToLeave) {
    Open();
    const auto menu = Showing<MainMenuScreen>();
    const std::vector<EscapeCase> menuCases = {
        {"spinner", [](TableWindow& t) { t.Ui().SpinnerButton(); }, Active<SpinnerOverlay>(), menu},
        {"daily reward", [](TableWindow& t) { t.Ui().BonusButton(); }, Active<DailyRewardOverlay>(),
         menu},
        {"achievements", [](TableWindow& t) { t.Ui().AchievementsButton(); },
         [](TableWindow& t) { return t.services->openPanel() != nullptr; }, menu},
        {"leaderboard", [](TableWindow& t) { t.Ui().LeaderboardButton(); },
         [](TableWindow& t) { return t.services->openPanel() != nullptr; }, menu},
        {"picture chooser",
         [](TableWindow& t) {
             t.Ui().ProfileButton();
             t.Ui().ChangeAvatarButton();
         },
         [](TableWindow& t) { return t.picker->IsOpen(); }, Showing<ProfileScreen>()},
        {"settings", [](TableWindow& t) { t.Ui().SettingsButton(); }, Showing<SettingsScreen>(),
         menu},
        {"privacy policy",
         [](TableWindow& t) {
             t.Ui().SettingsButton();
             t.Ui().PrivacyPolicyButton();
         },
         Active<PrivacyOverlay>(), Showing<SettingsScreen>()},
        {"profile", [](TableWindow& t) { t.Ui().ProfileButton(); }, Showing<ProfileScreen>(), menu},
        {"how to play", [](TableWindow& t) { t.Ui().HowToButton(); }, Showing<HowToScreen>(), menu},
        {"not enough coins", [](TableWindow& t) { t.Ui().NotEnoughPanel(); },
         Showing<NotEnoughScreen>(), menu},
        {"connecting", [](TableWindow& t) { t.Ui().ConnectingPanel(); },
         Showing<ConnectingScreen>(), menu},
        {"offline", [](TableWindow& t) { t.Ui().YouAreOfflinePanel(); }, Showing<OfflineScreen>(),
         menu},
        {"custom rooms", [](TableWindow& t) { t.Ui().CustomRoomPanel(); },
         Showing<CustomRoomScreen>(), menu},
        {"create room",
         [](TableWindow& t) {
             t.Ui().CustomRoomPanel();
             t.Click(*t.Ui().panels().Get<CustomRoomScreen>()->root()->Find("NewRoomButton"));
         },
         Showing<CreateRoomScreen>(), Showing<CustomRoomScreen>()},
        {"invitation", [](TableWindow& t) { t.Ui().RoomInvitePanel(); }, Showing<InviteScreen>(),
         menu},
    };
    const std::vector<EscapeCase> tableCases = {
        {"scoreboard", [](TableWindow& t) { t.Ui().ScoreboardButton(); },
         Active<ScoreboardOverlay>(),
         [](TableWindow& t) {
             return t.Ui().ShownPanel() == t.Ui().m_gamePanel &&
                    !t.Ui().RootOf<ExitQuestionOverlay>()->activeSelf();
         }},
        {"exit question", [](TableWindow& t) { t.Ui().ExitQuestion(); },
         Active<ExitQuestionOverlay>(), Showing(&UIManager::m_gamePanel)},
    };
    auto run = [&](const EscapeCase& c) {
        c.open(*this);
        Frames(2);
        ASSERT_TRUE(c.isOpen(*this)) << c.name;
        Escape();
        Frames(2);
        EXPECT_FALSE(c.isOpen(*this)) << c.name << " stays open";
        EXPECT_TRUE(c.behind(*this)) << c.name << ": what was under it is gone";
    };
    for (const EscapeCase& c : menuCases)
        run(c);
    ToTable();
    for (const EscapeCase& c : tableCases)
        run(c);
    // The bare table asks whether to leave, with the cost; Escape again keeps playing.
    Escape();
    EXPECT_TRUE(Ui().RootOf<ExitQuestionOverlay>()->activeSelf());
    EXPECT_NE(Ui().panels().Get<ExitQuestionOverlay>()->cost()->text.find("1500"),
              std::string::npos);
    Escape();
    EXPECT_FALSE(Ui().RootOf<ExitQuestionOverlay>()->activeSelf());
    EXPECT_EQ(Ui().ShownPanel(), Ui().m_gamePanel);
    // The finish panel lies over the table, and goes home as its home button does.
    Ui().FinishGamePanel();
    Frames(2);
    EXPECT_EQ(Ui().TopPanel(), Ui().RootOf<FinishOverlay>());
    EXPECT_EQ(Ui().ShownPanel(), Ui().m_gamePanel);
    Escape();
    EXPECT_TRUE(StepUntil(GameSession::AtMainMenu, 600)) << "the finish panel stays";
}

// The table reuses its still layer between changes, and what it shows is what drawing every
// item shows: while cards fly in the deal (what moves is drawn over the layer every frame) and
// once the table waits for the player's play.
TEST_F(TableWindow, TheStillLayerShowsWhatDrawingEveryItemShows) {
    Open();
    // This frame as the layer shows it against the same scene drawn whole; returns how many
    // items came from the layer.
    auto compare = [&](const std::string& moment) -> size_t {
        app->Step(1.0 / 60);
        const Picture layered = app->DrawPixels();
        const size_t still = app->renderer().stillItems();
        app->renderer().SetStillLayer(false);
        const Picture whole = app->DrawPixels();
        EXPECT_EQ(app->renderer().stillItems(), 0u);
        app->renderer().SetStillLayer(true);
        EXPECT_EQ(layered.rgba.size(), whole.rgba.size());
        size_t differing = 0;
        int x0 = whole.width, y0 = whole.height, x1 = -1, y1 = -1;
        for (size_t i = 0; i < whole.rgba.size() && i < layered.rgba.size(); ++i) {
            if (layered.rgba[i] == whole.rgba[i])
                continue;
            ++differing;
            const int x = static_cast<int>(i / 4) % whole.width,
                      y = static_cast<int>(i / 4) / whole.width;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
        EXPECT_EQ(differing, 0u) << moment << ": " << differing << " channels differ, within " << x0
                                 << "," << y0 << " - " << x1 << "," << y1;
        return still;
    };
    Click(*Ui().MainMenuRoot()->Find("PlayNowButton"));
    Frames(30);  // the deal is under way
    bool overMoving = false;
    for (int i = 0; i < 12; ++i) {
        const size_t still = compare("the deal, frame " + std::to_string(i));
        overMoving |= still > 0 && still < BuildDrawList(session->scene()).size();
    }
    EXPECT_TRUE(overMoving) << "the flying cards were never drawn over the layer";
    ASSERT_TRUE(session->driver().RunUntil(
        [&] { return Ui().Table().m_readyGamePanel->activeInHierarchy(); }, 20));
    Click(*Ui().Table().m_readyGamePanel->Find("ReadyButton"));
    ASSERT_TRUE(session->driver().RunUntil([&] { return Ui().playButtonActive(); }, 30));
    Frames(120);  // the fans settle; the table waits for the player's play
    EXPECT_GT(compare("waiting for the play"), 0u) << "every item drawn again";
}

// The daily reward waits shaking, is taken with the button's sound and a message of what it
// paid, and its countdown stands below the button, clear of its edge.
TEST_F(TableWindow, TheDailyRewardShakesUntilTakenSaysWhatItPaidAndCountsDownBelowIt) {
    Open();
    Button& reward = *Ui().panels().Get<MainMenuScreen>()->rewardButton();
    ASSERT_TRUE(reward.interactable);
    ObjectShake* shake = reward.object().GetComponent<ObjectShake>();
    ASSERT_TRUE(shake && shake->enabled());
    bool moved = false;
    for (int i = 0; i < 30 && !moved; ++i) {
        Frames(1);
        const Quat q = reward.object().localRotation;
        moved = std::fabs(q.x) + std::fabs(q.y) + std::fabs(q.z) > 1e-4f;
    }
    EXPECT_TRUE(moved) << "the reward button stays still";
    const long long coins = static_cast<long long>(CloudService::m_coin);
    session->audio().Clear();
    Click(reward.object());
    EXPECT_EQ(session->audio().PlayCount("m_buttonAudio"), 1) << "a button without a sound";
    EXPECT_TRUE(Ui().RootOf<DailyRewardOverlay>()->activeInHierarchy());
    EXPECT_EQ(Ui().panels().Get<DailyRewardOverlay>()->amount()->text, "+4500 coins");
    EXPECT_EQ(Ui().panels().Get<MainMenuScreen>()->coins()->text, PlainNumber(coins + 4500));
    EXPECT_FALSE(shake->enabled());
    Escape();
    EXPECT_FALSE(Ui().RootOf<DailyRewardOverlay>()->activeInHierarchy());
    EXPECT_EQ(Ui().ShownPanel(), Ui().MainMenuRoot());
    ASSERT_TRUE(session->driver().RunUntil(
        [&] { return !Ui().panels().Get<MainMenuScreen>()->rewardTimer()->text.empty(); }, 3));
    Frames(1);
    std::optional<Rect> button, timer;
    for (const DrawItem& it : BuildDrawList(session->scene())) {
        if (it.object == &reward.object())
            button = RectOf(it.box);
        if (it.object == &Ui().panels().Get<MainMenuScreen>()->rewardTimer()->object())
            timer = RectOf(it.box);
    }
    ASSERT_TRUE(button && timer);
    EXPECT_LE(timer->y1, button->y0) << "the countdown straddles the button's edge";
}

// Spins change the balance: the menu under the spinner shows the new one once it closes.
TEST_F(TableWindow, TheMenuShowsTheBalanceTheSpinnerLeft) {
    Open();
    Ui().SpinnerButton();
    Frames(2);
    Click(*Ui().RootOf<SpinnerOverlay>()->Find("SpinButton"));
    session->driver().RunFor(8, 0.05);
    Escape();
    EXPECT_FALSE(Ui().RootOf<SpinnerOverlay>()->activeInHierarchy());
    EXPECT_EQ(Ui().panels().Get<MainMenuScreen>()->coins()->text,
              PlainNumber(static_cast<long long>(CloudService::m_coin)));
}

// Each reel of the spinner ends in a straight edge at the top and the bottom: no symbol shows a
// row of pixels above or below its reel.
TEST_F(TableWindow, TheSpinnersSymbolsEndWhereItsReelsEnd) {
    Open();
    Ui().SpinnerButton();
    Frames(3);
    const Picture p = app->DrawPixels();
    auto isGlass = [&](int x, int y) {
        const std::uint8_t* c = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
        return std::abs(c[0] - 5) <= 4 && std::abs(c[1] - 26) <= 4 && std::abs(c[2] - 15) <= 4;
    };
    const float sx = static_cast<float>(p.width) / kScreenWidth;
    const float sy = static_cast<float>(p.height) / kScreenHeight;
    int reels = 0;
    for (const DrawItem& it : BuildDrawList(session->scene())) {
        if (it.object->name().rfind("Column", 0) != 0)
            continue;
        ++reels;
        const Rect r = RectOf(it.box);
        const int middle = static_cast<int>((kScreenHeight / 2 - (r.y0 + r.y1) / 2) * sy);
        std::map<int, int> tops, bottoms;  // edge row -> how many columns of pixels end there
        for (int x = static_cast<int>((r.x0 + kScreenWidth / 2) * sx) + 2;
             x < static_cast<int>((r.x1 + kScreenWidth / 2) * sx) - 2; ++x) {
            int top = middle, bottom = middle;
            while (top > 0 && !isGlass(x, top - 1))
                --top;
            while (bottom + 1 < p.height && !isGlass(x, bottom + 1))
                ++bottom;
            ++tops[top];
            ++bottoms[bottom];
        }
        EXPECT_EQ(tops.size(), 1u) << it.object->name() << ": symbols stand above the reel";
        EXPECT_EQ(bottoms.size(), 1u) << it.object->name() << ": symbols hang below the reel";
    }
    EXPECT_EQ(reels, 3);
}

// A typed path that is no picture keeps the chooser open with the reason; Escape then cancels.
TEST_F(TableWindow, APictureThatCannotBeTakenIsSaidWhy) {
    Open();
    Ui().ProfileButton();
    Ui().ChangeAvatarButton();
    Frames(1);
    ASSERT_TRUE(picker->IsOpen());
    SceneObject* chooser = nullptr;
    for (int i = 0; i < session->scene().rootCount(); ++i) {
        if (session->scene().GetRoot(i)->name() == "PhotoPickerPanel")
            chooser = session->scene().GetRoot(i);
    }
    ASSERT_TRUE(chooser);
    InputField* path = chooser->Find("PathInput")->GetComponent<InputField>();
    const std::string missing = "/nonexistent/holiday.png";
    path->EndEditFromUser(missing);
    Frames(2);
    ASSERT_TRUE(picker->IsOpen()) << "the chooser closed without a word";
    EXPECT_EQ(picker->message(), "There is no picture file at " + missing + ".");
    Escape();
    Frames(2);
    EXPECT_FALSE(picker->IsOpen());
    EXPECT_EQ(Ui().ShownPanel(), Ui().RootOf<ProfileScreen>());
}

// A new profile asks for the nickname, filled in with the system's user name; a system without
// a locale shows no made-up country.
TEST_F(TableWindow, ANewProfileIsAskedForItsNicknameAndShowsNoMadeUpCountry) {
    Open();
    ASSERT_TRUE(Ui().panels().Get<MainMenuScreen>()->welcome()->activeInHierarchy())
        << "the nickname was taken unasked";
    EXPECT_EQ(Ui().panels().Get<MainMenuScreen>()->welcomeNickname()->text(),
              CloudService::m_nickname);
    Ui().panels().Get<MainMenuScreen>()->welcomeNickname()->EndEditFromUser("Robin");
    Frames(1);
    EXPECT_FALSE(Ui().panels().Get<MainMenuScreen>()->welcome()->activeInHierarchy());
    EXPECT_EQ(CloudService::m_nickname, "Robin");
    EXPECT_EQ(Ui().panels().Get<MainMenuScreen>()->nickname()->text, "Robin");
    EXPECT_EQ(CountryText("Invariant Language (Invariant Country)"), "Not set");
    EXPECT_EQ(CountryText(""), "Not set");
    EXPECT_EQ(CountryText("English (United Kingdom)"), "English (United Kingdom)");
    Ui().ProfileButton();
    EXPECT_EQ(Ui().panels().Get<ProfileScreen>()->country()->text,
              CountryText(CloudService::m_country));
}

// Online: the emoji choices open inside the screen, clear of the player's avatar, and the room
// name stands clear of the screen's edge, the exit button and the left seat's emoji.
TEST_F(TableWindow, TheEmojiChoicesAndTheRoomNameKeepClearOfTheSeats) {
    Open();
    ToTable();
    Ui().Table().m_room.emojiButton->SetActive(true);
    Ui().Table().m_room.emojiChoices->SetActive(true);
    Ui().SetMultiplayerRoomName("Friday night room 42");
    SceneObject* leftEmoji = CardManager::m_instance->m_playerLeft->m_emojiImage
                                 ? &CardManager::m_instance->m_playerLeft->m_emojiImage->object()
                                 : nullptr;
    ASSERT_TRUE(leftEmoji);
    leftEmoji->GetComponent<Image>()->enabled = true;
    Frames(2);
    std::optional<Rect> avatar, roomName, exit, bubble;
    std::vector<Rect> choices;
    for (const DrawItem& it : BuildDrawList(session->scene())) {
        if (it.object == &Ui().Table().Profile(Seat::Local).avatar->object())
            avatar = RectOf(it.box);
        else if (it.object == &Ui().Table().m_room.roomName->object())
            roomName = RectOf(it.box);
        else if (it.object->name() == "ExitButton")
            exit = RectOf(it.box);
        else if (it.object == leftEmoji)
            bubble = RectOf(it.box);
        else if (it.object->parent() == Ui().Table().m_room.emojiChoices)
            choices.push_back(RectOf(it.box));
    }
    ASSERT_TRUE(avatar && roomName && exit && bubble);
    ASSERT_EQ(choices.size(), 10u);
    const Rect screen{-960, -540, 960, 540};
    for (const Rect& c : choices) {
        EXPECT_TRUE(c.Inside(screen)) << "an emoji runs off the screen at x " << c.x0;
        EXPECT_FALSE(c.Overlaps(*avatar)) << "an emoji covers the player's avatar";
    }
    EXPECT_GE(roomName->x0, screen.x0 + 20) << "the room name touches the edge";
    EXPECT_FALSE(roomName->Overlaps(*exit));
    EXPECT_FALSE(roomName->Overlaps(*bubble)) << "the left seat's emoji covers the room name";
}

// The finish panel is opaque from its first frame, so nothing of the table shows over it, and
// its coins carry a label.
TEST_F(TableWindow, TheFinishPanelHidesTheTableFromItsFirstFrame) {
    Open();
    ToTable();
    Ui().FinishGamePanel();
    app->Step(1.0 / 60);
    SceneObject* finish = Ui().RootOf<FinishOverlay>();
    bool drawn = false;
    for (const DrawItem& it : BuildDrawList(session->scene())) {
        if (it.object == finish) {
            drawn = true;
            EXPECT_FLOAT_EQ(it.alpha * it.image->color.a, 1);
            EXPECT_TRUE(RectOf(it.box).Inside({-961, -541, 961, 541}));
            EXPECT_GE(RectOf(it.box).x1 - RectOf(it.box).x0, 1919);
        } else if (drawn && Visible(it)) {
            EXPECT_TRUE(it.object->IsChildOf(finish) || it.object == Ui().Notice().root() ||
                        it.object->IsChildOf(Ui().Notice().root()))
                << it.object->name() << " shows over the finish panel";
        }
    }
    EXPECT_TRUE(drawn);
    SceneObject* label = finish->Find("WinCoinLabel");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->GetComponent<Text>()->text, "Coins won");
}

// Under a set whose pair lies below its third card the table says it is an indi, and why.
TEST_F(TableWindow, ASetWithItsPairBelowItsThirdCardIsLabelledAnIndiWithTheReason) {
    Open();
    ToTable();
    const auto& pack = CardContent::Pack();
    auto card = [&](int suit, int rank) {
        return &pack[static_cast<size_t>(suit * 13 + rank - 2)];
    };
    SceneObject* hand = CardManager::m_instance->m_player->m_cardPosition;
    ASSERT_GE(hand->childCount(), 6);
    const Card* sets[2][3] = {{card(0, 14), card(1, 5), card(2, 5)},
                              {card(0, 13), card(2, 13), card(3, 5)}};
    for (int i = 0; i < 6; ++i)
        hand->GetChild(i)->GetComponent<CardDisplay>()->m_card = sets[i / 3][i % 3];
    Frames(2);
    SceneObject* first = Ui().m_gamePanel->Find("SetKind1");
    SceneObject* second = Ui().m_gamePanel->Find("SetKind2");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetComponent<Text>()->text, "Indi: pair below");
    EXPECT_EQ(second->GetComponent<Text>()->text, "Pair");
}

// A screen of its own: one class, one registration, and the stack shows it, draws it over what
// lies under it and hands it Escape, Enter and clicks before anything else.
class NoticePanel : public Panel {
  public:
    int backs = 0, enters = 0, clicks = 0;
    std::string Name() const override { return "NoticePanel"; }
    bool IsOverlay() const override { return true; }
    SceneObject* Build(Scene& scene, SceneObject* parent) override {
        SceneObject* root = scene.CreateObject("Notice", parent);
        root->AddComponent<RectSize>(600.0f, 300.0f);
        root->AddComponent<Image>()->color = {1, 1, 1, 1};
        return root;
    }
    void Back() override { ++backs; }
    bool KeyPressed(PanelKey key) override {
        enters += key == PanelKey::Enter;
        return true;
    }
    bool Click(SceneObject* target) override {
        clicks += target == root();
        return true;
    }
};

TEST_F(TableWindow, ANewPanelIsOneClassAndOneRegistration) {
    Open();
    auto& notice = Ui().panels().Add<NoticePanel>(session->scene(), nullptr);
    EXPECT_FALSE(notice.Showing());
    Ui().panels().Push(notice);
    Frames(1);
    EXPECT_EQ(Ui().panels().Top(), &notice);
    EXPECT_EQ(BuildDrawList(session->scene()).back().object, notice.root()) << "not on top";
    Escape();
    EXPECT_EQ(notice.backs, 1);
    EXPECT_EQ(Ui().ShownPanel(), Ui().MainMenuRoot()) << "Escape reached the menu under it";
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&e);
    Frames(1);
    EXPECT_EQ(notice.enters, 1);
    // A click on the play button under it goes to the panel first, which keeps it.
    app->PushClick(notice.root()->position());
    Frames(1);
    EXPECT_EQ(notice.clicks, 1);
    EXPECT_EQ(Ui().ShownPanel(), Ui().MainMenuRoot());
    Ui().panels().Pop(notice);
    EXPECT_FALSE(notice.Showing());
    EXPECT_NE(Ui().panels().Top(), &notice);
}

TEST_F(TableWindow, EscapeDuringAnAdWaitsForItsCloseButton) {
    Open();
    HouseAdNetwork& ads = session->ads();
    ASSERT_TRUE(StepUntil([&] { return Ui().MainMenuRoot()->activeSelf(); }, 10));
    // A rewarded video, once loaded.
    ASSERT_TRUE(session->driver().RunUntil(
        [&] {
            Ui().FreeCoinButton();
            return ads.showing();
        },
        30, 0.1));
    Frames(1);
    ASSERT_FALSE(ads.closeButton());
    Escape();
    EXPECT_TRUE(ads.showing()) << "Escape skipped the ad";
    EXPECT_EQ(Ui().ShownPanel(), Ui().MainMenuRoot());
    ASSERT_TRUE(session->driver().RunUntil([&] { return ads.closeButton() != nullptr; }, 30, 0.1));
    Escape();
    Frames(2);
    EXPECT_FALSE(ads.showing());
    EXPECT_EQ(Ui().ShownPanel(), Ui().MainMenuRoot());
}

// The first frame the window shows holds the shown panel alone: nothing of the table or of
// the other panels is drawn with it, and the panel is opaque.
TEST_F(TableWindow, TheFirstFrameShowsTheLoginOrMenuPanelAlone) {
    Open(1280, 720, false);
    app->Step(1.0 / 60);
    SceneObject* shown = Ui().ShownPanel();
    ASSERT_TRUE(shown == Ui().RootOf<LoginScreen>() || shown == Ui().MainMenuRoot());
    for (const DrawItem& it : BuildDrawList(session->scene())) {
        if (it.object == shown) {
            EXPECT_FLOAT_EQ(it.alpha * it.image->color.a, 1);
            continue;
        }
        if (Visible(it)) {
            EXPECT_TRUE(it.object->IsChildOf(shown))
                << it.object->name() << " shows beside " << shown->name();
        }
    }
}

// The spinner lies over the main menu and hides all of it: nothing of the menu is drawn over
// it, and a click where a menu button lies under it does not reach that button.
TEST_F(TableWindow, TheSpinnerCoversTheWholeMenuAndTakesItsClicks) {
    Open();
    Ui().SpinnerButton();
    Frames(5);
    SceneObject* spinner = Ui().RootOf<SpinnerOverlay>();
    bool drawn = false;
    for (const DrawItem& it : BuildDrawList(session->scene())) {
        if (it.object == spinner) {
            drawn = true;
        } else if (drawn && Visible(it)) {
            EXPECT_TRUE(it.object->IsChildOf(spinner))
                << it.object->name() << " is drawn over the spinner";
        }
    }
    EXPECT_TRUE(drawn);
    Click(*Ui().MainMenuRoot()->Find("MultiplayerButton"));
    Frames(5);
    EXPECT_TRUE(spinner->activeInHierarchy());
    EXPECT_EQ(Ui().ShownPanel(), Ui().MainMenuRoot());
}

// --- the layout check ---

// One element of the table that must stand clear of the others: a button, a text, an avatar,
// a status mark, or the cards of one container where its fan puts them.
struct Element {
    std::string name;
    const SceneObject* object;
    Rect box;
};

bool UnderButton(const SceneObject& o) {
    for (const SceneObject* p = o.parent(); p; p = p->parent()) {
        if (p->GetComponent<Button>())
            return true;
    }
    return false;
}

// The box of the cards of a fan where the fan puts them (so a card on its way counts where it
// will lie).
std::optional<Rect> FanBox(const SceneObject& fan) {
    const auto* hand = fan.GetComponent<CurvedHand>();
    const int n = fan.childCount();
    std::optional<Rect> out;
    const Quat r = fan.rotation();
    const Vec3 s = fan.lossyScale();
    for (int k = 0; k < n; ++k) {
        const SceneObject* card = fan.GetChild(k);
        if (!card->activeSelf() || !card->GetComponent<CardDisplay>())
            continue;
        CurvedHand::Slot slot = CurvedHand::SlotFor(k, n, hand->m_position, hand->m_rotation);
        slot.x += CurvedHand::SetGapOffset(k, n, hand->m_setGap);
        BoxTransform b;
        const Quat tilt = r * Quat::AboutZ(slot.tilt);
        b.origin = fan.position() + r.Rotate({slot.x * s.x, slot.y * s.y, 0});
        b.ax = tilt.Rotate({kDefaultWidgetWidth * s.x, 0, 0});
        b.ay = tilt.Rotate({0, kDefaultWidgetHeight * s.y, 0});
        Rect c = RectOf(b);
        out = out ? Rect{std::min(out->x0, c.x0), std::min(out->y0, c.y0), std::max(out->x1, c.x1),
                         std::max(out->y1, c.y1)}
                  : c;
    }
    return out;
}

// The overlaps among the elements drawn now: those of the topmost overlay when one is shown,
// else those of the table.
std::vector<std::string> Overlaps(const Scene& scene) {
    UIManager& ui = *UIManager::m_instance;
    const SceneObject* layer = nullptr;
    for (const SceneObject* overlay : {ui.RootOf<FinishOverlay>(), ui.RootOf<ExitQuestionOverlay>(),
                                       ui.RootOf<ScoreboardOverlay>()}) {
        if (overlay->activeInHierarchy()) {
            layer = overlay;
            break;
        }
    }
    std::vector<Element> elements;
    std::map<const SceneObject*, bool> fans;
    for (const DrawItem& it : BuildDrawList(scene)) {
        const SceneObject& o = *it.object;
        if (it.alpha <= 0.01f || o.IsChildOf(ui.Notice().root()))
            continue;
        if (layer && &o != layer && !o.IsChildOf(layer))
            continue;
        if (o.GetComponent<CardDisplay>()) {
            if (!layer && o.parent() && o.parent()->GetComponent<CurvedHand>())
                fans[o.parent()] = true;
            continue;
        }
        const bool button = o.GetComponent<Button>() != nullptr;
        const bool text = it.text && !it.text->text.empty() && !UnderButton(o);
        const bool picture =
            it.image && (o.name().ends_with("Avatar") || o.name().ends_with("Ready") ||
                         o.name() == "AutoPlayIcon" || o.name() == "WinnedArrowHead");
        if (button || text || picture)
            elements.push_back({o.name(), &o, RectOf(it.box)});
    }
    for (const auto& [fan, _] : fans) {
        if (auto box = FanBox(*fan))
            elements.push_back({fan->name(), fan, *box});
    }
    std::vector<std::string> out;
    for (size_t i = 0; i < elements.size(); ++i) {
        for (size_t j = i + 1; j < elements.size(); ++j) {
            const Element& a = elements[i];
            const Element& b = elements[j];
            if (a.object->IsChildOf(b.object) || b.object->IsChildOf(a.object))
                continue;
            if (a.box.Overlaps(b.box))
                out.push_back(a.name + " / " + b.name);
        }
    }
    return out;
}

class TableLayout : public TableWindow,
                    public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(TableLayout, NothingOverlapsAtAnyMomentOfAMatch) {
    const auto [w, h] = GetParam();
    Open(w, h);
    // A long nickname must not run into its neighbours either.
    CloudService::m_instance->SetNickname("A player with a very long nickname indeed");
    ToTable();
    UIManager& ui = Ui();
    CardManager& cm = *CardManager::m_instance;
    std::map<std::string, int> seen;  // overlap -> moments
    int moments = 0;
    bool pilesLeftOver = false;
    bool scoreboardSeen = false;
    bool trickSeen = false;
    auto check = [&] {
        ++moments;
        for (const std::string& o : Overlaps(session->scene()))
            ++seen[o];
        scoreboardSeen = scoreboardSeen || ui.RootOf<ScoreboardOverlay>()->activeSelf();
        trickSeen = trickSeen || ui.Table().m_trickText->object().activeSelf();
    };
    const int played = PlayHands(
        *session, *app, 3,
        [&](int hand) {
            if (hand > 1) {
                for (Player* p : {cm.m_player, cm.m_playerRight, cm.m_playerUp, cm.m_playerLeft}) {
                    for (int i = 0; i < p->m_handPosition->childCount(); ++i)
                        pilesLeftOver =
                            pilesLeftOver || p->m_handPosition->GetChild(i)->activeSelf();
                }
            }
            ui.ScoreboardButton();
            check();
            ui.CloseScoreboardButton();
            ui.ExitQuestion();
            check();
            ui.RootOf<ExitQuestionOverlay>()->SetActive(false);
        },
        check);
    EXPECT_EQ(played, 3);
    // The finish screen, with the long name among the places.
    ui.SetFinishPanel({cm.m_playerUp, cm.m_player, cm.m_playerLeft, cm.m_playerRight},
                      Settlement{2, 4000, false, 300});
    ui.ShowFinishPanel();
    Frames(20);
    check();
    EXPECT_GT(moments, 100);
    EXPECT_TRUE(scoreboardSeen);
    EXPECT_TRUE(trickSeen);
    EXPECT_FALSE(pilesLeftOver) << "the last hand's piles are still on the table";
    std::string all;
    for (const auto& [what, count] : seen)
        all += "\n  " + what + " (" + std::to_string(count) + " moments)";
    EXPECT_TRUE(seen.empty()) << "overlaps at " << w << "x" << h << ":" << all;
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, TableLayout,
                         ::testing::Values(std::pair{1280, 720}, std::pair{1920, 1080}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace fs

namespace fs {
namespace {

// Not a check: writes the pictures of docs/screens into $FOURSETS_SCREENS_DIR (run with
// --gtest_also_run_disabled_tests --gtest_filter='*ScreensForTheDocs*').
TEST_F(TableWindow, DISABLED_ScreensForTheDocs) {
    const char* dir = std::getenv("FOURSETS_SCREENS_DIR");
    ASSERT_TRUE(dir);
    const int w =
        std::getenv("FOURSETS_SCREENS_W") ? std::atoi(std::getenv("FOURSETS_SCREENS_W")) : 1280;
    Open(w, w * 9 / 16);
    auto save = [&](const std::string& name) {
        const Picture p = app->DrawPixels();
        const std::vector<std::uint8_t> png = EncodePng(p);
        FILE* f = std::fopen((std::string(dir) + "/" + name + ".png").c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    };
    Frames(20);
    save("main-menu");
    Ui().AchievementsButton();
    Frames(3);
    save("achievements");
    services->Close();
    Ui().LeaderboardButton();
    Frames(3);
    save("leaderboard");
    services->Close();
    // The custom rooms as the lobby lists them.
    Ui().CustomRoomPanel();
    std::vector<RoomListEntry> rooms(3);
    const char* names[] = {"Friday cards", "Robin's table", "High stakes"};
    const char* fees[] = {"0", "500", "5000"};
    for (size_t i = 0; i < rooms.size(); ++i) {
        rooms[i].name = names[i];
        rooms[i].players = static_cast<int>(i) + 1;
        rooms[i].maxPlayers = 4;
        rooms[i].hasPassword = i == 1;
        rooms[i].props["FEE"] = std::string(fees[i]);
    }
    Ui().SetCustomRooms(rooms);
    Frames(5);
    save("custom-rooms");
    Click(*Ui().panels().Get<CustomRoomScreen>()->root()->Find("NewRoomButton"));
    Ui().panels().Get<CreateRoomScreen>()->nameField()->SetTextWithoutNotify("Friday cards");
    Frames(5);
    save("create-room");
    Ui().MainPanel();
    Ui().SpinnerButton();
    Frames(5);
    Click(*Ui().RootOf<SpinnerOverlay>()->Find("SpinButton"));
    session->driver().RunFor(8, 0.05);
    Frames(5);
    save("spinner");
    Ui().CloseSpinnerButton();
    Ui().SettingsButton();
    Frames(20);
    save("settings");
    Ui().HowToButton();
    Frames(20);
    save("how-to-play");
    CloudService::m_instance->SetNickname("A player with a very long nickname indeed");
    Ui().Initialize();
    Ui().ProfileButton();
    Frames(20);
    save("profile");
    Ui().MainPanel();
    Frames(5);
    save("main-menu-long-name");
    CloudService::m_instance->SetNickname("Robin");
    Ui().Initialize();
    Frames(5);
    ToTable();
    Frames(60);
    save("table-arranging");
    Ui().ExitQuestion();
    Frames(2);
    save("exit-question");
    Ui().RootOf<ExitQuestionOverlay>()->SetActive(false);
    bool trickSaved = false, scoresSaved = false;
    int lastHands = 0;
    PlayHands(
        *session, *app, 4, [&](int hand) { lastHands = hand; },
        [&] {
            if (!trickSaved && lastHands == 2 && Ui().Table().m_trickText->object().activeSelf()) {
                Frames(40);
                save("table-mid-trick");
                trickSaved = true;
            }
            if (!scoresSaved && lastHands == 4 && Ui().RootOf<ScoreboardOverlay>()->activeSelf()) {
                Frames(5);
                save("scoreboard");
                scoresSaved = true;
            }
        });
    // To the finish.
    PlayHands(*session, *app, 1000, [](int) {});
    if (Ui().FinishShown()) {
        Frames(30);
        save("finish-panel");
    }
}

}  // namespace
}  // namespace fs
