#include "screens/UIManager.h"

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
#include "screens/MenuPanels.h"
#include "screens/ObjectShake.h"
#include "seats/AvatarNick.h"

namespace fs {

UIManager* UIManager::m_instance = nullptr;

namespace {
constexpr int kOfflineFee = 1500;

void SetText(Text* t, const std::string& s) {
    if (t)
        t->text = s;
}
}  // namespace

std::string PlainNumber(long long value) {
    return std::to_string(value);
}

std::string SignedAmount(long long value) {
    return value > 0 ? "+" + std::to_string(value) : std::to_string(value);
}

long long LevelOf(double experience) {
    return static_cast<long long>(std::trunc(experience)) / 1000;
}

std::string CountryText(const std::string& country) {
    if (country.empty() || country.rfind("Invariant Language", 0) == 0)
        return "Not set";
    return country;
}

std::string SuccessRateText(double won, double lost) {
    if (won + lost == 0)
        return "0 %";
    double rate = std::round(won * 100.0 / (won + lost) * 100.0) / 100.0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", rate);
    std::string s = buf;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s + " %";
}

void UIManager::Awake() {
    m_instance = this;
    SeatView::Register(this);
    MatchView::Register(this);
    RoomView::Register(this);
    ProfileView::Register(this);
}

void UIManager::OnDestroy() {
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

void UIManager::SetAvatarPictures(const Sprite& picture) {
    if (m_avatarImageMain)
        m_avatarImageMain->sprite = picture;
    if (auto* profile = Screen<ProfileScreen>())
        profile->SetAvatar(picture);
}

void UIManager::RefreshCoinTexts() {
    SetText(m_coinTextMain, PlainNumber(static_cast<long long>(CloudService::m_coin)));
    if (auto* profile = Screen<ProfileScreen>())
        profile->RefreshCoins();
}

void UIManager::FillMenus() {
    if (AvatarNick::m_instance)
        SetAvatarPictures(AvatarNick::m_instance->GetPlayerAvatar());
    SetText(m_nicknameTextMain, CloudService::m_nickname);
    SetText(m_levelTextMain, PlainNumber(LevelOf(CloudService::m_experience)));
    SetText(m_coinTextMain, PlainNumber(static_cast<long long>(CloudService::m_coin)));
    if (auto* profile = Screen<ProfileScreen>())
        profile->Fill();
    if (m_welcomeMain) {
        m_welcomeMain->SetActive(CloudService::m_newProfile);
        if (CloudService::m_newProfile && m_welcomeNicknameMain)
            m_welcomeNicknameMain->SetTextWithoutNotify(CloudService::m_nickname);
    }
}

void UIManager::PositionSoundSliders() {
    if (auto* settings = Screen<SettingsScreen>())
        settings->Position(true);
}

void UIManager::PositionSliders() {
    if (auto* settings = Screen<SettingsScreen>())
        settings->Position();
}

bool UIManager::AtTheTable() const {
    return m_gamePanel && m_gamePanel->activeInHierarchy();
}

void UIManager::Initialize() {
    Log::Debug("!!! UIManager Initialize");
    ++m_initializeCount;
    FillMenus();
    PositionSliders();
    if (m_autoPlayIcon)
        m_autoPlayIcon->SetActive(false);
    if (m_scoreboardButton)
        m_scoreboardButton->SetActive(false);
    if (m_waitingPlayersPanel)
        m_waitingPlayersPanel->SetActive(false);
    MainPanel();
    if (AudioManager::m_instance)
        AudioManager::m_instance->StartBackgroundMusic();
}

void UIManager::DeActivatePanels() {
    m_stack.HideAll();
}

void UIManager::ShowPanel(SceneObject* panel) {
    if (Panel* screen = m_stack.PanelOf(panel)) {
        m_stack.Show(*screen);
        return;
    }
    DeActivatePanels();
    if (panel)
        panel->SetActive(true);
}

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
    return root && root->activeSelf() ? root : nullptr;
}

void UIManager::LoginPanel() {
    ShowPanel(m_loginPanel);
}
void UIManager::MainPanel() {
    ShowPanel(m_mainPanel);
}
void UIManager::ProfilePanel() {
    ShowPanel(m_profilePanel);
}
void UIManager::HowToPanel() {
    ShowPanel(m_howToPanel);
}
void UIManager::SettingsPanel() {
    ShowPanel(m_settingsPanel);
}
void UIManager::NotEnoughPanel() {
    ShowPanel(m_notEnoughPanel);
}

void UIManager::NewNotification(int coinChange) {
    if (AudioManager::m_instance)
        AudioManager::m_instance->NotificationAudio();
    m_lastNotification = SignedAmount(coinChange);
    ++m_notificationCount;
    SetText(m_coinTextNotification, m_lastNotification);
    if (m_notificationPanel) {
        m_notificationPanel->SetActive(true);
        // The notice goes again by itself after a moment; a new one starts its time anew.
        StopCoroutine(m_hideNotification);
        m_hideNotification = StartCoroutine(IHideNotification());
    }
    RefreshCoinTexts();
}

Routine UIManager::IHideNotification() {
    co_await WaitForSecondsRealtime(kNoticeSeconds);
    if (m_notificationPanel)
        m_notificationPanel->SetActive(false);
}

void UIManager::SetRewardButton(bool enable) {
    if (!m_rewardButtonMain)
        return;
    m_rewardButtonMain->interactable = enable;
    Log::Debug("enable ", enable);
    // It shakes while the reward waits to be taken.
    if (auto* shake = m_rewardButtonMain->object().GetComponent<ObjectShake>())
        shake->SetEnabled(enable);
    if (!enable)
        m_rewardButtonMain->object().localRotation = Quat::Identity();
}

void UIManager::SetRewardTimer(const std::string& time) {
    SetText(m_rewardTimerTextMain, time);
}

void UIManager::PlayNowButton() {
    if (CloudService::m_coin >= kOfflineFee) {
        SetText(m_multiplayerRoomNameText, "");
        SetPlayerInfo();
        if (m_emojiButtonGame)
            m_emojiButtonGame->SetActive(false);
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
    if (!m_welcomeNicknameMain || !CloudService::m_newProfile)
        return;
    const std::string nickname = m_welcomeNicknameMain->text();
    if (CloudService::m_instance && !nickname.empty())
        CloudService::m_instance->SetNickname(nickname);
    CloudService::m_newProfile = false;
    FillMenus();
}

void UIManager::ChangeAvatarButton() {
    if (!m_photoPicker)
        return;
    m_photoPicker->AnchorAtLastTouch();
    m_photoPicker->PickFromAlbum(1.0f, [this](PickOutcome outcome, Sprite picture) {
        static constexpr const char* kNames[] = {"Selected", "Cancelled", "Failed"};
        Log::Debug("Reason = ", kNames[static_cast<int>(outcome)]);
        Log::Debug("Texture = ", picture ? picture->name : std::string("null"));
        // Only a picture that came back replaces the avatar.
        if (outcome != PickOutcome::Selected || !picture || !AvatarNick::m_instance)
            return;
        std::string text = AvatarNick::m_instance->TextureToString(picture);
        if (text.empty())
            return;
        if (CloudService::m_instance)
            CloudService::m_instance->SetAvatar(text);
        SetAvatarPictures(picture);
    });
}

void UIManager::CloseProfileButton() {
    SetText(m_nicknameTextMain, CloudService::m_nickname);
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
    if (m_privacyPolicyText)
        m_privacyPolicyText->localPosition = {0, -4500, 0};
    ShowOverlay(m_privacyPolicyPanel, true);
}

void UIManager::ClosePrivacyPolicyButton() {
    ShowOverlay(m_privacyPolicyPanel, false);
}

void UIManager::RateUsButton() {
    if (m_platform)
        m_platform->ShowRatingPrompt();
}

void UIManager::CloseSettingsButton() {
    PositionSoundSliders();
    MainPanel();
}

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
