/*
 * Presses the menus' and the table's controls in a running game and checks what the widgets then
 * show against the cached profile, the device's local settings and the match model. Tests of the
 * arranging phase first start an offline match and run frames until the ready panel appears, since
 * the hint and ready controls belong to that phase. The scoreboard test loads a written match
 * state instead of playing hands.
 */
#include "match/MatchFixture.h"
#include "rules/Arrangement.h"

#include <algorithm>
#include <functional>

#include "platform/engine/LocalSettings.h"
#include "rules/BotLevel.h"
#include "rules/StrongArrangement.h"
#include "screens/AudioManager.h"
#include "screens/InfoPanels.h"
#include "screens/MenuPanels.h"
#include "screens/ScoreDisplay.h"
#include "screens/TableOverlays.h"
#include "screens/TablePanel.h"
#include "seats/PlayerAI.h"

namespace fs {
namespace {

TEST(ScreenTexts, FiguresAsTheMenusShowThem) {
    struct Rate {
        double won, lost;
        const char* text;
    };
    // The rate is won / (won + lost) as a percentage: 2 won and 1 lost give 66.67, and whole
    // results carry no decimals. No matches at all must read as 0 % and not as a division by zero.
    for (const Rate& r :
         {Rate{3, 1, "75 %"}, Rate{2, 1, "66.67 %"}, Rate{0, 0, "0 %"}, Rate{1, 0, "100 %"}}) {
        EXPECT_EQ(SuccessRateText(r.won, r.lost), r.text);
    }
    // A level takes 1000 points of experience and fractions are dropped, so 2500.7 is level 2.
    EXPECT_EQ(LevelOf(999), 0);
    EXPECT_EQ(LevelOf(1000), 1);
    EXPECT_EQ(LevelOf(2500.7), 2);
    EXPECT_EQ(SignedAmount(4500), "+4500");
    EXPECT_EQ(SignedAmount(-1500), "-1500");
    EXPECT_EQ(SignedAmount(0), "0");
}

using Screens = test::MatchFixture;

// Screens replace one another, while an overlay opens on top of the current screen. Showing the
// next screen must close both, which is why one open panel is left after the profile is shown.
TEST_F(Screens, ShowingAPanelHidesEveryOther) {
    ui().SettingsPanel();
    EXPECT_EQ(ui().ShownPanel(), ui().RootOf<SettingsScreen>());
    ui().PrivacyPolicyButton();  // over the settings, hiding nothing
    EXPECT_TRUE(ui().RootOf<SettingsScreen>()->activeSelf());
    EXPECT_TRUE(ui().RootOf<PrivacyOverlay>()->activeSelf());
    ui().ProfilePanel();
    EXPECT_EQ(ui().panels().open().size(), 1u);
    EXPECT_TRUE(ui().RootOf<ProfileScreen>()->activeSelf());
    EXPECT_FALSE(ui().RootOf<SettingsScreen>()->activeSelf());
    EXPECT_FALSE(ui().RootOf<PrivacyOverlay>()->activeSelf());
}

TEST_F(Screens, SlidersWriteTheProfileOnlyWhenThePlayerMovesThem) {
    CloudService::m_instance->SetAudio(false);
    // Placing a slider from code must not count as a change by the player, or building the screen
    // could overwrite the profile it is reading.
    ui().Initialize();  // positions the sliders from the cache
    EXPECT_FALSE(CloudService::m_audio);
    EXPECT_EQ(ui().panels().Get<SettingsScreen>()->audio()->value(), 0);
    ui().panels().Get<SettingsScreen>()->audio()->SetValueFromUser(1);
    EXPECT_TRUE(CloudService::m_audio);
    ui().panels().Get<SettingsScreen>()->speed()->SetValueFromUser(3.5f);
    EXPECT_DOUBLE_EQ(CloudService::m_gameSpeed, 3.5);
    ui().panels().Get<SettingsScreen>()->sound()->SetValueFromUser(0);
    EXPECT_FALSE(CloudService::m_sound);
    EXPECT_GE(session->audio().StopCount("m_backgroundMusic"), 1);
}

// The first press pays, opens the link and returns to the main menu, so the test opens the panel
// again before the second press. That press is refused and pays nothing. Mail has its own reward
// of 250, which makes 1000 + 250 = 1250 in total.
TEST_F(Screens, SocialRewardsPayOncePerDevice) {
    const double coins = CloudService::m_coin;
    ui().NotEnoughPanel();
    EXPECT_TRUE(ui().panels().Get<NotEnoughScreen>()->instagram()->Press());
    EXPECT_EQ(CloudService::m_coin, coins + 1000);
    EXPECT_EQ(ui().lastNotification(), "+1000");
    EXPECT_EQ(session->shell().openedUrls.size(), 1u);
    EXPECT_EQ(ui().ShownPanel(), ui().MainMenuRoot());
    ui().NotEnoughPanel();
    EXPECT_FALSE(ui().panels().Get<NotEnoughScreen>()->instagram()->Press());
    EXPECT_TRUE(ui().panels().Get<NotEnoughScreen>()->mail()->Press());
    EXPECT_EQ(CloudService::m_coin, coins + 1250);
    EXPECT_EQ(session->shell().openedUrls.size(), 1u);  // mail opens no link
    // The mark that the reward was taken is kept in the device's local settings.
    EXPECT_EQ(LocalSettings::Current().GetInt("INSTAGRAM"), 1);
}

// Automatic play is chosen before ready here, and pressing ready must neither switch it off nor
// bring up the manual play button.
TEST_F(Screens, ReadyWithAutoPlayKeepsThePlayButtonHidden) {
    ui().PlayNowButton();
    ASSERT_TRUE(RunUntil([&] { return ui().Table().m_readyGamePanel->activeInHierarchy(); }, 10));
    ui().AutoPlayButton();
    EXPECT_TRUE(ui().Table().m_autoPlayIcon->activeSelf());
    ui().ReadyButton();
    EXPECT_TRUE(ui().Table().m_autoPlayButton->interactable) << "auto play can be switched off";
    EXPECT_TRUE(ui().Table().m_autoPlayIcon->activeSelf());
    EXPECT_FALSE(ui().Table().m_playButton->object().activeSelf());
    EXPECT_FALSE(ui().Table().m_readyGamePanel->activeSelf());
}

TEST_F(Screens, HintPutsTheHandIntoTheStrongArrangementWhileArranging) {
    ui().PlayNowButton();
    EXPECT_FALSE(ui().Table().m_hintButton->activeInHierarchy());
    ASSERT_TRUE(RunUntil([&] { return ui().Table().m_readyGamePanel->activeInHierarchy(); }, 10));
    ASSERT_TRUE(ui().Table().m_hintButton->activeInHierarchy());
    Player& local = *cards().m_player;
    CardList hand = local.CardsInPlayOrder();
    // Sorting by address gives the search the same input whatever order the cards lie in, and
    // std::less guarantees a total order for pointers. The expected result thus does not depend on
    // how the hand was dealt or rearranged.
    std::sort(hand.begin(), hand.end(), std::less<const Card*>());
    const CardList strong = StrongArrangement(hand, 0, kHintSeed).Best();
    // If both arrangements were equal, the pass that sorts first would succeed even with a hint
    // that moved nothing.
    ASSERT_NE(strong, ArrangeHand(local.CardsInPlayOrder()));

    // From the dealt order and from the automatic arrangement alike: the card objects move.
    for (bool sortedFirst : {false, true}) {
        if (sortedFirst)
            ui().AutoSortButton();
        ASSERT_TRUE(ui().Table().m_hintButton->GetComponent<Button>()->Press());
        EXPECT_EQ(local.CardsInPlayOrder(), strong) << sortedFirst;
    }
    ui().ReadyButton();
    EXPECT_FALSE(ui().Table().m_hintButton->activeSelf());
    // Ready hands the shown order to the match. The size is checked separately because std::equal
    // below compares just as many cards as the strong arrangement holds.
    EXPECT_EQ(game().Model().Cards(Seat::Local).hand.view().size(), 13u);
    EXPECT_TRUE(std::equal(strong.begin(), strong.end(),
                           game().Model().Cards(Seat::Local).hand.view().begin()));
}

TEST_F(Screens, TheBotLevelSettingIsKeptAndChoosesTheOfflineBots) {
    // Looks the slider up by name at every call, because the scene is reloaded later in the test
    // and a kept pointer would refer to the earlier scene's object.
    auto slider = [&] { return session->scene().Find("BotLevelSlider")->GetComponent<Slider>(); };
    EXPECT_EQ(slider()->value(), 0);
    EXPECT_EQ(StoredBotLevel(), BotLevel::Classic);
    slider()->SetValueFromUser(1);
    EXPECT_EQ(LocalSettings::Current().GetString(kBotLevelKey), "strong");

    ui().PlayNowButton();
    // The stored level reaches the match through the driver's configuration when play starts.
    const DriverConfig& match = game().m_driver.Config();
    EXPECT_EQ(match.botLevel, BotLevel::Strong);
    for (Seat s : {Seat::Right, Seat::Top, Seat::Left}) {
        EXPECT_EQ(match.control[Index(s)], SeatControl::Bot) << SeatName(s);
        EXPECT_TRUE(game().PlayerAt(s)->GetComponent<PlayerAI>()) << SeatName(s);
    }
    // Built again at home, the row shows the stored level.
    const int reloads = session->scene().reloadCount();
    ui().HomeButton();
    // Waiting for the reload count to rise as well as for the main menu makes sure the row checked
    // next was built by the new scene.
    ASSERT_TRUE(RunUntil(
        [&] { return session->scene().reloadCount() > reloads && GameSession::AtMainMenu(); }, 5));
    EXPECT_EQ(slider()->value(), 1);
    slider()->SetValueFromUser(0);
    EXPECT_EQ(StoredBotLevel(), BotLevel::Classic);
    // A name of no level reads as the default.
    LocalSettings::Current().SetString(kBotLevelKey, "expert");
    EXPECT_EQ(StoredBotLevel(), BotLevel::Classic);
}

TEST_F(Screens, ScoreboardShowsEachHandOnce) {
    ui().PlayNowButton();
    // Three closed hands; the points of hand k by seat (local, right, top, left).
    const int points[3][4] = {{10, 20, 30, 160}, {20, 40, 60, 100}, {30, 60, 90, 40}};
    // Three hands are closed, so the fourth is about to be dealt and the lead, passing from local
    // to right to top, has come to the left seat. The points of each hand add up to the pack's
    // 220.
    std::string text = "phase deal\nleader left\nturn 0\ntricks 0\n";
    for (int k = 0; k < 3; ++k) {
        text += "points " + std::to_string(k + 1);
        for (int p : points[k])
            text += " " + std::to_string(p);
        text += "\n";
    }
    // Between hands no seat holds cards, so hand, table and pile are written empty.
    for (Seat s : kPlayOrder)
        text += "seat " + std::string(SeatName(s)) + " waiting hand table pile\n";
    Result<MatchState> match = MatchState::FromText(text);
    ASSERT_TRUE(match) << match.error();
    game().TakeUpMatch(*match);
    ui().ScoreboardButton();
    ui().ScoreboardButton();    // opened twice
    // Without this frame the rows of the first opening would still be counted beside those of the
    // second.
    session->scene().Frame(0);  // old rows go at the end of the frame
    for (Seat s : kPlayOrder) {
        const auto& col = ui().panels().Get<ScoreboardOverlay>()->column(s);
        ASSERT_EQ(col.rows->childCount(), 3);
        int total = 0;
        for (int k = 0; k < 3; ++k) {
            auto* row = col.rows->GetChild(k)->GetComponent<ScoreDisplay>();
            EXPECT_EQ(row->m_handText->text, std::to_string(k + 1));
            // The columns of the points table follow the seat index. The local seat, for example,
            // shows 10, 20 and 30 and a total of 60.
            EXPECT_EQ(row->m_scoreText->text, std::to_string(points[k][Index(s)]));
            total += points[k][Index(s)];
        }
        EXPECT_EQ(col.total->text, std::to_string(total));
    }
    EXPECT_TRUE(ui().panels().Get<ScoreboardOverlay>()->closable());
}

}  // namespace
}  // namespace fs

namespace fs {
namespace {

// Effects, vibration and music are switched separately: turning one off must leave the others
// working.
TEST_F(Screens, EffectsAndVibrationFollowTheirOwnSettings) {
    auto& audio = session->audio();
    auto& haptics = session->haptics();
    // Play counts add up over the whole session, so the count before the call is the reference.
    const int sorts = audio.PlayCount("m_sortAudio");
    CloudService::m_instance->SetAudio(false);
    AudioManager::m_instance->StartSortAudio();
    EXPECT_EQ(audio.PlayCount("m_sortAudio"), sorts);  // no sound with effects off
    ASSERT_FALSE(haptics.events().empty());            // but vibration still
    EXPECT_EQ(haptics.events().back(), RecordingHaptics::Kind::Light);
    CloudService::m_instance->SetVibrate(false);
    // Effects are still off here, so with vibration off too the finish cue must leave the haptics
    // count unchanged.
    const long long before = haptics.count();
    AudioManager::m_instance->StartFinishAudio();
    EXPECT_EQ(haptics.count(), before);
    CloudService::m_instance->SetSound(false);
    AudioManager::m_instance->StartBackgroundMusic();
    EXPECT_GE(audio.StopCount("m_backgroundMusic"), 1);
}

}  // namespace
}  // namespace fs
