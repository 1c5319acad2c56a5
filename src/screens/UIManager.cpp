/*
 * Turns button presses, slider moves and game events into changes on the screens, which are looked
 * up by type on one panel stack. A screen that is not registered yields null and its part of the
 * work is skipped, so these handlers can run before the scene is complete. Awake publishes the
 * instance and registers it for the four view interfaces, then Start calls Initialize, which fills
 * the menus and shows the main one. Balance, nickname and new-profile state are read from
 * CloudService's static fields, so code that changes them has to refresh the menus afterwards, as
 * NewNotification and WelcomeButton do.
 */
#include "screens/UIManager.h"
#include "screens/TablePanel.h"

#include <cmath>
#include <cstdio>

#include "match/GameManager.h"
#include "platform/engine/LocalSettings.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Widgets.h"
#include "platform/services/PhotoPicker.h"
#include "platform/services/PlatformShell.h"
#include "profile/CloudService.h"
#include "profile/GameService.h"
#include "screens/AudioManager.h"
#include "screens/InfoPanels.h"
#include "screens/MainMenuScreen.h"
#include "screens/MenuPanels.h"
#include "seats/AvatarNick.h"

namespace fs {

UIManager* UIManager::m_instance = nullptr;

namespace {
constexpr int kOfflineFee = 1500;

// Widgets may be absent from a scene, so a null text is skipped.
void SetText(Text* t, const std::string& s) {
    if (t)
        t->text = s;
}
}  // namespace

std::string PlainNumber(long long value) {
    return std::to_string(value);
}

// Only positive values need a sign added, because to_string already writes the minus: 4500 gives
// "+4500", -1500 gives "-1500" and 0 stays "0".
std::string SignedAmount(long long value) {
    return value > 0 ? "+" + std::to_string(value) : std::to_string(value);
}

// The fraction is dropped before the integer division, so 2999.9 becomes 2999 and then level 2.
// Division truncates toward zero, so -500 gives 0 rather than -1.
long long LevelOf(double experience) {
    return static_cast<long long>(std::trunc(experience)) / 1000;
}

std::string CountryText(const std::string& country) {
    // rfind with position 0 can match only at the start, which makes this a prefix test: text
    // following "Invariant Language" is accepted too.
    if (country.empty() || country.rfind("Invariant Language", 0) == 0)
        return "Not set";
    return country;
}

std::string SuccessRateText(double won, double lost) {
    // Without this check a player with no matches would divide zero by zero and the text would
    // show a NaN.
    if (won + lost == 0)
        return "0 %";
    // Rounds to two decimals by scaling: 1 won and 2 lost give 33.333..., then 3333 after
    // rounding, then 33.33.
    double rate = std::round(won * 100.0 / (won + lost) * 100.0) / 100.0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", rate);
    std::string s = buf;
    // The format writes two decimals, so the point stops this loop before it can eat zeros of the
    // whole part: "50.00" shrinks to "50." and then "50", and "100.00" keeps its two zeros.
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s + " %";
}

// Registers the same object under each view interface, through which other code reaches the
// screens without naming this class. A registration added here needs its counterpart in OnDestroy,
// or a pointer to a destroyed object stays behind.
void UIManager::Awake() {
    m_instance = this;
    SeatView::Register(this);
    MatchView::Register(this);
    RoomView::Register(this);
    ProfileView::Register(this);
}

void UIManager::OnDestroy() {
    // Another instance may have run Awake before this one is destroyed; its pointer must survive,
    // so only the object's own is cleared.
    if (m_instance == this)
        m_instance = nullptr;
    SeatView::Unregister(this);
    MatchView::Unregister(this);
    RoomView::Unregister(this);
    ProfileView::Unregister(this);
}

void UIManager::Start() {
    Log::Debug("!!! UIManager Start");
    if (m_platform)
        m_platform->SetScreenNeverSleeps();
    Initialize();
}

SceneObject* UIManager::MainMenuRoot() const {
    return RootOf<MainMenuScreen>();
}

void UIManager::SetAvatarPictures(const Sprite& picture) {
    if (auto* main = Screen<MainMenuScreen>())
        main->SetAvatar(picture);
    if (auto* profile = Screen<ProfileScreen>())
        profile->SetAvatar(picture);
}

void UIManager::RefreshCoinTexts() {
    if (auto* main = Screen<MainMenuScreen>())
        main->RefreshCoins();
    if (auto* profile = Screen<ProfileScreen>())
        profile->RefreshCoins();
}

void UIManager::FillMenus() {
    // The avatar is set apart from the other fields because it comes from AvatarNick, and the same
    // picture goes to both the menu and the profile.
    if (AvatarNick::m_instance)
        SetAvatarPictures(AvatarNick::m_instance->GetPlayerAvatar());
    if (auto* main = Screen<MainMenuScreen>())
        main->Fill();
    if (auto* profile = Screen<ProfileScreen>())
        profile->Fill();
}

void UIManager::PositionSoundSliders() {
    if (auto* settings = Screen<SettingsScreen>())
        settings->Position(true);
}

void UIManager::PositionSliders() {
    if (auto* settings = Screen<SettingsScreen>())
        settings->Position();
}

// False also while no game panel has been handed in. A panel that is itself active but sits under
// an inactive parent does not count as shown.
bool UIManager::AtTheTable() const {
    return m_gamePanel && m_gamePanel->activeInHierarchy();
}

// Can be called again through the view interface, so it puts table widgets left over from a match
// back to hidden instead of relying on their first state. The menus are filled before MainPanel
// shows them, so old values do not appear.
void UIManager::Initialize() {
    Log::Debug("!!! UIManager Initialize");
    ++m_initializeCount;
    FillMenus();
    PositionSliders();
    if (TablePanel* table = Screen<TablePanel>()) {
        if (table->m_autoPlayIcon)
            table->m_autoPlayIcon->SetActive(false);
        if (table->m_scoreboardButton)
            table->m_scoreboardButton->SetActive(false);
    }
    if (RoomWidgets* room = Room(); room && room->waiting)
        room->waiting->SetActive(false);
    MainPanel();
    if (AudioManager::m_instance)
        AudioManager::m_instance->StartBackgroundMusic();
}

void UIManager::DeActivatePanels() {
    m_stack.HideAll();
}

// A root that belongs to a registered panel goes through the stack. Any other root is outside the
// stack's bookkeeping, so the stack is hidden first and the object switched on directly; a null
// root therefore leaves no stack panel showing.
void UIManager::ShowPanel(SceneObject* panel) {
    if (Panel* screen = m_stack.PanelOf(panel)) {
        m_stack.Show(*screen);
        return;
    }
    DeActivatePanels();
    if (panel)
        panel->SetActive(true);
}

// The run-time counterpart of the template version, for callers that hold only a root object. An
// unregistered root is merely switched on or off and never becomes the top panel.
void UIManager::ShowOverlay(SceneObject* root, bool shown) {
    if (!root)
        return;
    Panel* overlay = m_stack.PanelOf(root);
    if (!overlay) {
        root->SetActive(shown);
        return;
    }
    if (shown)
        m_stack.Push(*overlay);
    else
        m_stack.Pop(*overlay);
}

SceneObject* UIManager::TopPanel() {
    Panel* top = m_stack.Top();
    return top ? top->root() : nullptr;
}

SceneObject* UIManager::ShownPanel() const {
    Panel* screen = m_stack.Screen();
    SceneObject* root = screen ? screen->root() : nullptr;
    // The stack can name a screen whose root is switched off; that counts as no screen here.
    // TopPanel makes no such check.
    return root && root->activeSelf() ? root : nullptr;
}

void UIManager::LoginPanel() {
    ShowScreen<LoginScreen>();
}
void UIManager::MainPanel() {
    ShowScreen<MainMenuScreen>();
}
void UIManager::ProfilePanel() {
    ShowScreen<ProfileScreen>();
}
void UIManager::HowToPanel() {
    ShowScreen<HowToScreen>();
}
void UIManager::SettingsPanel() {
    ShowScreen<SettingsScreen>();
}
void UIManager::NotEnoughPanel() {
    ShowScreen<NotEnoughScreen>();
}

// Callers change the balance first, since the coin texts are refreshed at the end. The text and
// the counter are recorded even when the notice has no root, so they can be read in a run without
// widgets.
void UIManager::NewNotification(int coinChange) {
    if (AudioManager::m_instance)
        AudioManager::m_instance->NotificationAudio();
    m_lastNotification = SignedAmount(coinChange);
    ++m_notificationCount;
    m_notice.Show(m_lastNotification);
    if (m_notice.root()) {
        // The notice goes again by itself after a moment; a new one starts its time anew.
        StopCoroutine(m_hideNotification);
        m_hideNotification = StartCoroutine(IHideNotification());
    }
    RefreshCoinTexts();
}

Routine UIManager::IHideNotification() {
    co_await WaitForSecondsRealtime(kNoticeSeconds);
    m_notice.Hide();
}

void UIManager::SetRewardButton(bool enable) {
    Log::Debug("enable ", enable);
    if (auto* main = Screen<MainMenuScreen>())
        main->SetRewardButton(enable);
}

void UIManager::SetRewardTimer(const std::string& time) {
    if (auto* main = Screen<MainMenuScreen>())
        main->SetRewardTimer(time);
}

// Exactly 1500 coins are enough, while 1499 leads to the not-enough screen. The fee is only
// checked here, not taken. The room name and emoji button belong to online play, so both are
// cleared from the table before the offline match starts.
void UIManager::PlayNowButton() {
    if (CloudService::m_coin >= kOfflineFee) {
        RoomWidgets* room = Room();
        if (room)
            SetText(room->roomName, "");
        SetPlayerInfo();
        if (room && room->emojiButton)
            room->emojiButton->SetActive(false);
        if (GameManager::m_instance)
            GameManager::m_instance->StartOfflineGame();
    } else {
        NotEnoughPanel();
    }
}

void UIManager::AchievementsButton() {
    if (GameService::m_instance)
        GameService::m_instance->ShowAchievementsUI();
}

void UIManager::LeaderboardButton() {
    if (GameService::m_instance)
        GameService::m_instance->ShowLeaderboardUI();
}

void UIManager::NicknameInputFieldOnEditEnd() {
    if (auto* profile = Screen<ProfileScreen>())
        profile->NicknameEdited();
}

void UIManager::WelcomeButton() {
    // The nickname question applies only to a new profile, so a press at another time changes
    // nothing.
    if (!CloudService::m_newProfile)
        return;
    if (auto* main = Screen<MainMenuScreen>())
        main->Welcome();
    FillMenus();
}

void UIManager::ChangeAvatarButton() {
    if (!m_photoPicker)
        return;
    m_photoPicker->AnchorAtLastTouch();
    // The callback may run after this method has returned and it captures this object, so the
    // controller has to outlive the picking.
    m_photoPicker->PickFromAlbum(1.0f, [this](PickOutcome outcome, Sprite picture) {
        // Indexed by the numeric value of the outcome, so the order must match PickOutcome, and an
        // added outcome needs a name here to avoid reading past the end.
        static constexpr const char* kNames[] = {"Selected", "Cancelled", "Failed"};
        Log::Debug("Reason = ", kNames[static_cast<int>(outcome)]);
        Log::Debug("Texture = ", picture ? picture->name : std::string("null"));
        // Only a picture that came back replaces the avatar.
        if (outcome != PickOutcome::Selected || !picture || !AvatarNick::m_instance)
            return;
        std::string text = AvatarNick::m_instance->TextureToString(picture);
        // An empty text means there is nothing to store, so the screens keep the old picture too
        // and stay in step with the profile.
        if (text.empty())
            return;
        if (CloudService::m_instance)
            CloudService::m_instance->SetAvatar(text);
        SetAvatarPictures(picture);
    });
}

// The menu's nickname is set again from the cache because it may have been edited on the profile
// screen.
void UIManager::CloseProfileButton() {
    if (auto* main = Screen<MainMenuScreen>())
        main->SetNickname(CloudService::m_nickname);
    MainPanel();
}

void UIManager::SoundSliderOnValueChanged() {
    if (auto* settings = Screen<SettingsScreen>())
        settings->SoundChanged();
}

void UIManager::AudioSliderOnValueChanged() {
    if (auto* settings = Screen<SettingsScreen>())
        settings->AudioChanged();
}

void UIManager::VibrateSliderOnValueChanged() {
    if (auto* settings = Screen<SettingsScreen>())
        settings->VibrateChanged();
}

void UIManager::GameInviteSliderOnValueChanged() {
    if (auto* settings = Screen<SettingsScreen>())
        settings->GameInviteChanged();
}

void UIManager::SpeedSliderOnValueChanged() {
    if (auto* settings = Screen<SettingsScreen>())
        settings->SpeedChanged();
}

void UIManager::PrivacyPolicyButton() {
    ShowOverlay<PrivacyOverlay>(true);
}

void UIManager::ClosePrivacyPolicyButton() {
    ShowOverlay<PrivacyOverlay>(false);
}

void UIManager::RateUsButton() {
    if (m_platform)
        m_platform->ShowRatingPrompt();
}

void UIManager::CloseSettingsButton() {
    PositionSoundSliders();
    MainPanel();
}

// Shared by the four contact buttons. A null url, as the mail button passes, opens no page but
// still pays. The flag is written to the current local settings under the given key.
void UIManager::SocialReward(const char* flag, int coins, const std::string* url) {
    if (url && m_platform)
        m_platform->OpenUrl(*url);
    LocalSettings::Current().SetInt(flag, 1);
    if (CloudService::m_instance)
        CloudService::m_instance->SetCoin(CloudService::m_coin + coins);
    NewNotification(coins);
    MainPanel();
}

void UIManager::InstagramButton() {
    SocialReward("INSTAGRAM", 1000, &m_links.instagram);
}
void UIManager::FacebookButton() {
    SocialReward("FACEBOOK", 1000, &m_links.facebook);
}
void UIManager::YoutubeButton() {
    SocialReward("YOUTUBE", 1000, &m_links.youtube);
}
void UIManager::MailButton() {
    SocialReward("MAIL", 250, nullptr);
}

}  // namespace fs
