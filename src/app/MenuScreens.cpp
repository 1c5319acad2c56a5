#include "app/MenuScreens.h"

#include "app/Content.h"
#include "app/Layout.h"
#include "app/LoginStoreMessage.h"
#include "app/RoomScreens.h"
#include "app/SpinnerScreen.h"
#include "app/content/TableContent.h"
#include "platform/engine/LocalSettings.h"
#include "platform/engine/PanelAnimation.h"
#include "platform/engine/Scene.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "rules/BotLevel.h"
#include "rules/CardContent.h"
#include "screens/ObjectShake.h"
#include "screens/PanelStack.h"
#include "screens/UIManager.h"
#include "screens/UiPanel.h"
#include "screens/Widgets.h"

namespace fs {

namespace {

// "Signing in...": the store message and the fresh start. Escape waits for the sign-in.
class LoginScreen : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "LoginPanel"; }
    SceneObject* Build(Scene& scene, SceneObject* root) override {
        SceneObject* p = ui.m_loginPanel = MenuBackdrop(scene, root, Name(), "Signing in...");
        MakeBox(scene, p, "Spinner", {0, 0, 0}, 90, 90, {0.96f, 0.78f, 0.25f, 1})
            ->object()
            .AddComponent<LoadingAnimation>();
        BuildLoginStoreMessage(scene, p, ui);
        return p;
    }
};

// The main menu: the player's name, level and coins, the ways into a match and the menu's
// screens. Escape stays here.
class MainMenuScreen : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "MainPanel"; }
    SceneObject* Build(Scene& scene, SceneObject* root) override {
        UIManager* u = &ui;
        SceneObject* main = ui.m_mainPanel = MenuBackdrop(scene, root, Name(), "foursets");
        ui.m_avatarImageMain = MakeImage(scene, main, "AvatarMain", {-820, 420, 0});
        SetSize(&ui.m_avatarImageMain->object(), 140, 140);
        ui.m_nicknameTextMain = MakeText(scene, main, "NicknameMain", {-530, 445, 0});
        SetSize(&ui.m_nicknameTextMain->object(), 400, 56);
        SetFont(ui.m_nicknameTextMain, 40, true);
        ui.m_nicknameTextMain->object().GetComponent<TextStyle>()->align = TextAlign::Left;
        Text* levelLabel = MakeText(scene, main, "LevelLabel", {-670, 390, 0}, "Level");
        SetSize(&levelLabel->object(), 120, 50);
        SetFont(levelLabel, 40, false);
        levelLabel->object().GetComponent<TextStyle>()->align = TextAlign::Left;
        ui.m_levelTextMain = MakeText(scene, main, "LevelMain", {-500, 390, 0}, "0");
        SetSize(&ui.m_levelTextMain->object(), 200, 50);
        SetFont(ui.m_levelTextMain, 40, true);
        Image* coinIcon = MakeImage(scene, main, "CoinIcon", {560, 440, 0});
        SetSize(&coinIcon->object(), 52, 52);
        coinIcon->sprite = content::CoinIcon();
        ui.m_coinTextMain = MakeText(scene, main, "CoinMain", {700, 440, 0}, "0");
        MakeButton(scene, main, "PlayNowButton", {0, 80, 0}, "Play now",
                   [u] { u->PlayNowButton(); });
        MakeButton(scene, main, "ProfileButton", {-510, -200, 0}, "Profile",
                   [u] { u->ProfileButton(); });
        MakeButton(scene, main, "HowToButton", {-170, -200, 0}, "How to play",
                   [u] { u->HowToButton(); });
        MakeButton(scene, main, "SettingsButton", {170, -200, 0}, "Settings",
                   [u] { u->SettingsButton(); });
        MakeButton(scene, main, "AchievementsButton", {510, -200, 0}, "Achievements",
                   [u] { u->AchievementsButton(); });
        MakeButton(scene, main, "LeaderboardButton", {-170, -330, 0}, "Leaderboard",
                   [u] { u->LeaderboardButton(); });
        ui.m_rewardButtonMain = MakeButton(scene, main, "RewardButton", {170, -330, 0},
                                           "Daily reward", [u] { u->BonusButton(); });
        ui.m_rewardButtonMain->object().AddComponent<ObjectShake>()->SetEnabled(false);
        // The countdown stands under the button, clear of its edge.
        ui.m_rewardTimerTextMain =
            MakeText(scene, &ui.m_rewardButtonMain->object(), "RewardTimer", {0, -75, 0});
        SetSize(&ui.m_rewardTimerTextMain->object(), 300, 40);
        SetFont(ui.m_rewardTimerTextMain, 28, false);
        MakeButton(scene, main, "FreeCoinButton", {510, -330, 0}, "Free coins",
                   [u] { u->FreeCoinButton(); });
        MakeButton(scene, main, "SpinnerButton", {-510, -330, 0}, "Spinner",
                   [u] { u->SpinnerButton(); });
        // A new profile: the nickname, filled in with the system's user name, to confirm.
        SceneObject* welcome = ui.m_welcomeMain = MakeGroup(scene, main, "Welcome", {0, 250, 0});
        Text* ask = MakeText(scene, welcome, "WelcomeText", {-460, 0, 0}, "Your nickname:");
        SetSize(&ask->object(), 520, 56);
        SetFont(ask, 36, true);
        ask->object().GetComponent<TextStyle>()->align = TextAlign::Right;
        SceneObject* field =
            &MakeBox(scene, welcome, "WelcomeNickname", {110, 0, 0}, 560, 76, {1, 1, 1, 1})
                 ->object();
        ui.m_welcomeNicknameMain = field->AddComponent<InputField>();
        ui.m_welcomeNicknameMain->characterLimit = 24;
        ui.m_welcomeNicknameMain->onEndEdit = [u](const std::string&) { u->WelcomeButton(); };
        Button* ok = MakeButton(scene, welcome, "WelcomeButton", {540, 0, 0}, "OK",
                                [u] { u->WelcomeButton(); });
        SetSize(&ok->object(), 180, 76);
        welcome->SetActive(false);
        return main;
    }
};

// The profile: nickname, picture and the player's figures. Escape goes back to the menu.
class ProfileScreen : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "ProfilePanel"; }
    void Back() override { ui.CloseProfileButton(); }
    SceneObject* Build(Scene& scene, SceneObject* root) override {
        UIManager* u = &ui;
        SceneObject* profile = ui.m_profilePanel = MenuBackdrop(scene, root, Name(), "Profile");
        SceneObject* field =
            &MakeBox(scene, profile, "NicknameInput", {150, 300, 0}, 600, 80, {1, 1, 1, 1})
                 ->object();
        ui.m_nicknameInputFieldProfile = field->AddComponent<InputField>();
        ui.m_nicknameInputFieldProfile->characterLimit = 24;
        ui.m_nicknameInputFieldProfile->onEndEdit = [u](const std::string&) {
            u->NicknameInputFieldOnEditEnd();
        };
        ui.m_avatarImageProfile = MakeImage(scene, profile, "AvatarProfile", {-600, 300, 0});
        SetSize(&ui.m_avatarImageProfile->object(), 200, 200);
        MakeButton(scene, profile, "ChangeAvatarButton", {-600, 150, 0}, "Change picture",
                   [u] { u->ChangeAvatarButton(); });
        struct Row {
            Text** field;
            const char* name;
            const char* label;
        };
        const Row rows[] = {{&ui.m_levelTextProfile, "Level", "Level"},
                            {&ui.m_coinTextProfile, "Coins", "Coins"},
                            {&ui.m_wonTextProfile, "Won", "Won"},
                            {&ui.m_lostTextProfile, "Lost", "Lost"},
                            {&ui.m_succesRateTextProfile, "SuccessRate", "Success rate"},
                            {&ui.m_peakCoinTextProfile, "PeakCoin", "Peak coins"},
                            {&ui.m_peakHandTextProfile, "PeakHand", "Peak hand"},
                            {&ui.m_countryTextProfile, "Country", "Country"}};
        // Labels right-aligned before the middle, values left-aligned after it, each in a box
        // that cuts what does not fit.
        float y = 180;
        for (const Row& r : rows) {
            Text* label =
                MakeText(scene, profile, std::string(r.name) + "Label", {-240, y, 0}, r.label);
            SetSize(&label->object(), 420, 56);
            SetFont(label, 40, false);
            label->object().GetComponent<TextStyle>()->align = TextAlign::Right;
            label->color = {0.8f, 0.88f, 0.82f, 1};
            *r.field = MakeText(scene, profile, std::string(r.name) + "Profile", {420, y, 0});
            SetSize(&(*r.field)->object(), 760, 56);
            SetFont(*r.field, 40, true);
            (*r.field)->object().GetComponent<TextStyle>()->align = TextAlign::Left;
            y -= 70;
        }
        MakeButton(scene, profile, "CloseProfileButton", {800, 450, 0}, "Back",
                   [u] { u->CloseProfileButton(); });
        return profile;
    }
};

// How to play: the rules and a set of each kind. Escape goes back to the menu.
class HowToScreen : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "HowToPanel"; }
    void Back() override { ui.CloseHowToButton(); }
    SceneObject* Build(Scene& scene, SceneObject* root) override {
        UIManager* u = &ui;
        SceneObject* howTo = ui.m_howToPanel = MenuBackdrop(scene, root, Name(), "How to play");
        Text* rules = MakeText(scene, howTo, "HowToText", {-330, 0, 0}, content::HowToPlayText());
        SetSize(&rules->object(), 1150, 820);
        // Small pictures of a set of each kind, strongest first.
        struct Example {
            const char* kind;
            int cards[3][2];  // suit, rank
        };
        const Example examples[] = {
            {"Troy", {{2, 7}, {0, 7}, {3, 7}}},   {"Color run", {{2, 6}, {2, 5}, {2, 4}}},
            {"Run", {{0, 14}, {3, 13}, {1, 12}}}, {"Color", {{1, 11}, {1, 9}, {1, 2}}},
            {"Pair", {{0, 13}, {2, 13}, {3, 5}}}, {"Indi", {{3, 14}, {1, 9}, {0, 4}}},
        };
        const auto& pack = CardContent::Pack();
        for (int e = 0; e < 6; ++e) {
            const float y = 330.0f - 135.0f * static_cast<float>(e);
            SetFont(MakeText(scene, howTo, std::string("Example") + examples[e].kind, {430, y, 0},
                             examples[e].kind),
                    30, true);
            for (int c = 0; c < 3; ++c) {
                const auto [suit, rank] = examples[e].cards[c];
                Image* card = MakeImage(scene, howTo, "ExampleCard", {600.0f + 75.0f * c, y, 0});
                card->sprite = pack[suit * 13 + rank - 2].m_sprite;
                SetSize(&card->object(), 84, 119);
            }
        }
        SetFont(rules, 30, false);
        rules->object().GetComponent<TextStyle>()->align = TextAlign::Left;
        MakeButton(scene, howTo, "CloseHowToButton", {800, 450, 0}, "Back",
                   [u] { u->CloseHowToButton(); });
        return howTo;
    }
};

// The settings: sound, vibration, invitations, pace, colours, bots. Escape goes back to the
// menu.
class SettingsScreen : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "SettingsPanel"; }
    void Back() override { ui.CloseSettingsButton(); }
    SceneObject* Build(Scene& scene, SceneObject* root) override {
        UIManager* u = &ui;
        SceneObject* settings = ui.m_settingsPanel = MenuBackdrop(scene, root, Name(), "Settings");
        ui.m_soundSliderSettings =
            MakeSlider(scene, settings, "SoundSlider", {0, 300, 0}, "Music", 0, 1, true,
                       [u](float) { u->SoundSliderOnValueChanged(); });
        ui.m_audioSliderSettings =
            MakeSlider(scene, settings, "AudioSlider", {0, 200, 0}, "Effects", 0, 1, true,
                       [u](float) { u->AudioSliderOnValueChanged(); });
        ui.m_vibrateSliderSettings =
            MakeSlider(scene, settings, "VibrateSlider", {0, 100, 0}, "Vibration", 0, 1, true,
                       [u](float) { u->VibrateSliderOnValueChanged(); });
        ui.m_gameInviteSliderSettings =
            MakeSlider(scene, settings, "GameInviteSlider", {0, 0, 0}, "Invitations", 0, 1, true,
                       [u](float) { u->GameInviteSliderOnValueChanged(); });
        ui.m_speedSliderSettings = MakeSlider(
            scene, settings, "SpeedSlider", {0, -100, 0}, "Pause between turns", layout::kSpeedMin,
            layout::kSpeedMax, false, [u](float) { u->SpeedSliderOnValueChanged(); }, " s");
        // A display setting of this device: the window draws the suits in four colours.
        Slider* colours = MakeSlider(
            scene, settings, "FourColourSlider", {0, -200, 0}, "Four-colour suits", 0, 1, true,
            [](float v) { LocalSettings::Current().SetInt(kFourColourSuitsKey, v != 0); });
        colours->SetValueWithoutNotify(LocalSettings::Current().GetInt(kFourColourSuitsKey) != 0);
        // The bots of offline matches: classic, or strong when on.
        Slider* strongBots = MakeSlider(
            scene, settings, "BotLevelSlider", {0, -300, 0}, "Strong bots", 0, 1, true,
            [](float v) { StoreBotLevel(v != 0 ? BotLevel::Strong : BotLevel::Classic); });
        strongBots->SetValueWithoutNotify(StoredBotLevel() == BotLevel::Strong);
        MakeButton(scene, settings, "PrivacyPolicyButton", {-200, -420, 0}, "Privacy policy",
                   [u] { u->PrivacyPolicyButton(); });
        MakeButton(scene, settings, "RateUsButton", {200, -420, 0}, "Rate us",
                   [u] { u->RateUsButton(); });
        MakeButton(scene, settings, "CloseSettingsButton", {800, 450, 0}, "Back",
                   [u] { u->CloseSettingsButton(); });
        return settings;
    }
};

// The privacy policy over the settings. Escape closes it.
class PrivacyOverlay : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "PrivacyPolicyPanel"; }
    bool IsOverlay() const override { return true; }
    void Back() override { ui.ClosePrivacyPolicyButton(); }
    SceneObject* Build(Scene& scene, SceneObject* root) override {
        UIManager* u = &ui;
        SceneObject* privacy = ui.m_privacyPolicyPanel =
            MenuBackdrop(scene, root, Name(), "Privacy policy");
        // The movable block of the text: the button puts it at (0, -4500), where its text
        // shows from the top.
        ui.m_privacyPolicyText = MakeGroup(scene, privacy, "PrivacyPolicyText", {0, -4500, 0});
        Text* policy = MakeText(scene, ui.m_privacyPolicyText, "PolicyText", {0, 4500, 0},
                                content::PrivacyPolicyText());
        SetSize(&policy->object(), 1500, 700);
        SetFont(policy, 32, false);
        MakeButton(scene, privacy, "ClosePrivacyButton", {800, 450, 0}, "Close",
                   [u] { u->ClosePrivacyPolicyButton(); });
        return privacy;
    }
};

// Not enough coins, with the one-time social rewards. Escape goes back to the menu.
class NotEnoughScreen : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "NotEnoughPanel"; }
    void Back() override { ui.CloseNotEnoughButton(); }
    SceneObject* Build(Scene& scene, SceneObject* root) override {
        UIManager* u = &ui;
        SceneObject* notEnough = ui.m_notEnoughPanel =
            MenuBackdrop(scene, root, Name(), "Not enough coins");
        ui.m_instagramButton = MakeButton(scene, notEnough, "InstagramButton", {-450, 0, 0},
                                          "Follow us +1000", [u] { u->InstagramButton(); });
        ui.m_facebookButton = MakeButton(scene, notEnough, "FacebookButton", {-150, 0, 0},
                                         "Like us +1000", [u] { u->FacebookButton(); });
        ui.m_youtubeButton = MakeButton(scene, notEnough, "YoutubeButton", {150, 0, 0},
                                        "Subscribe +1000", [u] { u->YoutubeButton(); });
        ui.m_mailButton = MakeButton(scene, notEnough, "MailButton", {450, 0, 0}, "Mail us +250",
                                     [u] { u->MailButton(); });
        MakeButton(scene, notEnough, "CloseNotEnoughButton", {800, 450, 0}, "Back",
                   [u] { u->CloseNotEnoughButton(); });
        return notEnough;
    }
};

// The daily reward taken: what it paid. Escape closes it, as its button does.
class DailyRewardOverlay : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "DailyRewardPanel"; }
    bool IsOverlay() const override { return true; }
    void Back() override { ui.CloseDailyRewardButton(); }
    SceneObject* Build(Scene& scene, SceneObject* mainPanel) override {
        UIManager* u = &ui;
        SceneObject* p = ui.m_dailyRewardPanel = MakeGroup(scene, mainPanel, Name());
        SetSize(p, layout::kWidth, layout::kHeight);
        p->AddComponent<Image>()->color = {0, 0, 0, 0.55f};  // dims the menu, takes its clicks
        MakeBox(scene, p, "DailyRewardDialog", {}, 800, 420, {0.06f, 0.3f, 0.18f, 1});
        SetFont(MakeText(scene, p, "DailyRewardTitle", {0, 130, 0}, "Daily reward"), 52, true);
        Image* coin = MakeImage(scene, p, "DailyRewardCoin", {-230, 20, 0});
        SetSize(&coin->object(), 64, 64);
        coin->sprite = content::CoinIcon();
        ui.m_dailyRewardText = MakeText(scene, p, "DailyRewardAmount", {50, 20, 0});
        SetSize(&ui.m_dailyRewardText->object(), 480, 70);
        SetFont(ui.m_dailyRewardText, 52, true);
        ui.m_dailyRewardText->color = {1, 0.85f, 0.3f, 1};
        ui.m_dailyRewardText->object().GetComponent<TextStyle>()->align = TextAlign::Left;
        MakeButton(scene, p, "CloseDailyRewardButton", {0, -120, 0}, "Collect",
                   [u] { u->CloseDailyRewardButton(); });
        return p;
    }
};

}  // namespace

void BuildMenuScreens(Scene& scene, SceneObject* root, UIManager& ui) {
    PanelStack& panels = ui.panels();
    panels.Add<LoginScreen>(scene, root, ui);
    panels.Add<MainMenuScreen>(scene, root, ui);
    panels.Add<ProfileScreen>(scene, root, ui);
    panels.Add<HowToScreen>(scene, root, ui);
    panels.Add<SettingsScreen>(scene, root, ui);
    panels.Add<PrivacyOverlay>(scene, root, ui);
    panels.Add<NotEnoughScreen>(scene, root, ui);
    BuildRoomScreens(scene, root, ui);
    // The spinner lies over the main menu: it comes after everything the menu holds, the room
    // screens' buttons included, so that it is drawn over them and takes their clicks.
    BuildSpinnerScreen(scene, ui.m_mainPanel, ui);
    panels.Add<DailyRewardOverlay>(scene, ui.m_mainPanel, ui);
}

}  // namespace fs
