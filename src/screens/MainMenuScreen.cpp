/*
 * Builds the sign-in screen and the main menu and writes the profile's state into their widgets.
 * Build makes the widgets and keeps pointers to those that change; Fill, Say and the setters then
 * write through these pointers. Button presses go to the UIManager, while Welcome hands a new
 * player's nickname to CloudService. The level and coins shown are copies, so a change in the
 * profile appears only after another Fill or, for coins, RefreshCoins.
 */
#include "screens/MainMenuScreen.h"

#include "platform/engine/Component.h"
#include "platform/engine/PanelAnimation.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "profile/CloudService.h"
#include "screens/ObjectShake.h"
#include "screens/UIManager.h"
#include "screens/Widgets.h"

namespace fs {

namespace {

// A null text is skipped, so a setter called before Build, or SetMessage before SetOnlineWidgets,
// does nothing and its value is lost.
void Write(Text* text, const std::string& value) {
    if (text)
        text->text = value;
}

// Copies the shell's store message into the line every frame.
class StoreMessageLine : public Behaviour {
  public:
    UIManager* ui = nullptr;
    Text* line = nullptr;

  protected:
    // The manager need not announce a new message, since it is read again at each update. This
    // also replaces what Say put in the same line, so a message that is to last must come from
    // StoreMessage.
    void Update(float) override {
        if (ui && line)
            line->text = ui->StoreMessage();
    }
};

}  // namespace

// --- signing in ---

SceneObject* LoginScreen::Build(Scene& scene, SceneObject* parent) {
    UIManager* u = &ui;
    SceneObject* p = MenuBackdrop(scene, parent, Name(), "Signing in...");
    MakeBox(scene, p, "Spinner", {0, 0, 0}, 90, 90, {0.96f, 0.78f, 0.25f, 1})
        ->object()
        .AddComponent<LoadingAnimation>();
    m_storeMessage = MakeText(scene, p, "StoreMessage", {0, -200, 0});
    SetSize(&m_storeMessage->object(), 1500, 160);
    Text* line = m_storeMessage;
    // The component sits on the panel, not on the line it writes, and does nothing until both
    // pointers are set. The local `line` lets the callback capture the widget's pointer without
    // capturing the screen.
    p->AddComponentWith<StoreMessageLine>([u, line](StoreMessageLine& l) {
        l.ui = u;
        l.line = line;
    });
    m_freshStart = &MakeButton(scene, p, "FreshStartButton", {0, -360, 0}, "Start afresh", [u] {
                        u->FreshStartButton();
                    })->object();
    // Hidden until Say offers it.
    m_freshStart->SetActive(false);
    return p;
}

void LoginScreen::Say(const std::string& message, bool offerFreshStart) {
    Write(m_storeMessage, message);
    // Each call decides anew: a later message without the offer hides the button again.
    if (m_freshStart)
        m_freshStart->SetActive(offerFreshStart);
}

// --- the main menu ---

SceneObject* MainMenuScreen::Build(Scene& scene, SceneObject* parent) {
    UIManager* u = &ui;
    SceneObject* main = MenuBackdrop(scene, parent, Name(), "foursets");
    m_avatar = MakeImage(scene, main, "AvatarMain", {-820, 420, 0});
    SetSize(&m_avatar->object(), 140, 140);
    m_nickname = MakeText(scene, main, "NicknameMain", {-530, 445, 0});
    SetSize(&m_nickname->object(), 400, 56);
    SetFont(m_nickname, 40, true);
    // The name and the level label share a left edge, taking positions as box centres: -530 - 400
    // / 2 and -670 - 120 / 2 are both -730. Changing one width means moving that box as well.
    m_nickname->object().GetComponent<TextStyle>()->align = TextAlign::Left;
    Text* levelLabel = MakeText(scene, main, "LevelLabel", {-670, 390, 0}, "Level");
    SetSize(&levelLabel->object(), 120, 50);
    SetFont(levelLabel, 40, false);
    levelLabel->object().GetComponent<TextStyle>()->align = TextAlign::Left;
    m_level = MakeText(scene, main, "LevelMain", {-500, 390, 0}, "0");
    SetSize(&m_level->object(), 200, 50);
    SetFont(m_level, 40, true);
    Image* coinIcon = MakeImage(scene, main, "CoinIcon", {560, 440, 0});
    SetSize(&coinIcon->object(), 52, 52);
    coinIcon->sprite = m_coinIcon;
    m_coins = MakeText(scene, main, "CoinMain", {700, 440, 0}, "0");
    MakeButton(scene, main, "PlayNowButton", {0, 80, 0}, "Play now", [u] { u->PlayNowButton(); });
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
    m_rewardButton = MakeButton(scene, main, "RewardButton", {170, -330, 0}, "Daily reward",
                                [u] { u->BonusButton(); });
    // Starts switched off; SetRewardButton turns it on together with the button.
    m_rewardButton->object().AddComponent<ObjectShake>()->SetEnabled(false);
    // The countdown stands under the button, clear of its edge.
    m_rewardTimer = MakeText(scene, &m_rewardButton->object(), "RewardTimer", {0, -75, 0});
    SetSize(&m_rewardTimer->object(), 300, 40);
    SetFont(m_rewardTimer, 28, false);
    MakeButton(scene, main, "FreeCoinButton", {510, -330, 0}, "Free coins",
               [u] { u->FreeCoinButton(); });
    MakeButton(scene, main, "SpinnerButton", {-510, -330, 0}, "Spinner",
               [u] { u->SpinnerButton(); });
    // A new profile: the nickname, filled in with the system's user name, to confirm.
    m_welcome = MakeGroup(scene, main, "Welcome", {0, 250, 0});
    Text* ask = MakeText(scene, m_welcome, "WelcomeText", {-460, 0, 0}, "Your nickname:");
    SetSize(&ask->object(), 520, 56);
    SetFont(ask, 36, true);
    ask->object().GetComponent<TextStyle>()->align = TextAlign::Right;
    SceneObject* field =
        &MakeBox(scene, m_welcome, "WelcomeNickname", {110, 0, 0}, 560, 76, {1, 1, 1, 1})->object();
    m_welcomeNickname = field->AddComponent<InputField>();
    m_welcomeNickname->characterLimit = 24;
    // Ending the edit confirms the name just as the OK button does, so one confirmation can reach
    // the manager twice; Welcome copes with that through its flag.
    m_welcomeNickname->onEndEdit = [u](const std::string&) { u->WelcomeButton(); };
    Button* ok = MakeButton(scene, m_welcome, "WelcomeButton", {540, 0, 0}, "OK",
                            [u] { u->WelcomeButton(); });
    SetSize(&ok->object(), 180, 76);
    // Hidden until Fill finds a new profile.
    m_welcome->SetActive(false);
    return main;
}

void MainMenuScreen::Fill() {
    Write(m_nickname, CloudService::m_nickname);
    // The profile holds experience, not a level, so the level is worked out at each Fill.
    Write(m_level, PlainNumber(LevelOf(CloudService::m_experience)));
    RefreshCoins();
    if (m_welcome) {
        m_welcome->SetActive(CloudService::m_newProfile);
        // The name goes in without notifying, since filling the field is not an edit by the
        // player. Another Fill while the profile is still new replaces whatever has been typed.
        if (CloudService::m_newProfile && m_welcomeNickname)
            m_welcomeNickname->SetTextWithoutNotify(CloudService::m_nickname);
    }
}

// Touches the coins alone, so unlike Fill it can run while a nickname is being typed without
// overwriting it.
void MainMenuScreen::RefreshCoins() {
    Write(m_coins, PlainNumber(static_cast<long long>(CloudService::m_coin)));
}

void MainMenuScreen::SetNickname(const std::string& nickname) {
    Write(m_nickname, nickname);
}

void MainMenuScreen::SetAvatar(const Sprite& picture) {
    if (m_avatar)
        m_avatar->sprite = picture;
}

void MainMenuScreen::SetRewardButton(bool enable) {
    if (!m_rewardButton)
        return;
    m_rewardButton->interactable = enable;
    // It shakes while the reward waits to be taken.
    if (auto* shake = m_rewardButton->object().GetComponent<ObjectShake>())
        shake->SetEnabled(enable);
    // Switching the shake off may catch the button in mid-turn, so it is set upright again. This
    // comes after the shake is disabled, which could otherwise turn it once more.
    if (!enable)
        m_rewardButton->object().localRotation = Quat::Identity();
}

void MainMenuScreen::SetRewardTimer(const std::string& time) {
    Write(m_rewardTimer, time);
}

void MainMenuScreen::Welcome() {
    // The flag lets a new profile be confirmed once: a second call returns here before it sets the
    // nickname again.
    if (!m_welcomeNickname || !CloudService::m_newProfile)
        return;
    const std::string nickname = m_welcomeNickname->text();
    // An empty field leaves the profile's nickname as it was, but the welcome still counts as
    // answered.
    if (CloudService::m_instance && !nickname.empty())
        CloudService::m_instance->SetNickname(nickname);
    // Only the flag changes here; the welcome group itself disappears at the next Fill.
    CloudService::m_newProfile = false;
}

// These two widgets are made outside this screen and only pointed to, so they must live as long as
// it uses them. Until they are handed in, SetMessage and ShowBackToMatch have no effect.
void MainMenuScreen::SetOnlineWidgets(Text* message, SceneObject* backToMatch) {
    m_message = message;
    m_backToMatch = backToMatch;
}

void MainMenuScreen::SetMessage(const std::string& message) {
    Write(m_message, message);
}

void MainMenuScreen::ShowBackToMatch(bool shown) {
    if (m_backToMatch)
        m_backToMatch->SetActive(shown);
}

}  // namespace fs
