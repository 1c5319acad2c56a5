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
    if (m_avatarImageProfile)
        m_avatarImageProfile->sprite = picture;
}

void UIManager::RefreshCoinTexts() {
    const std::string coins = PlainNumber(static_cast<long long>(CloudService::m_coin));
    SetText(m_coinTextMain, coins);
    SetText(m_coinTextProfile, coins);
    SetText(m_peakCoinTextProfile, PlainNumber(static_cast<long long>(CloudService::m_peakCoin)));
}

void UIManager::FillMenus() {
    if (AvatarNick::m_instance)
        SetAvatarPictures(AvatarNick::m_instance->GetPlayerAvatar());
    const std::string level = PlainNumber(LevelOf(CloudService::m_experience));
    SetText(m_nicknameTextMain, CloudService::m_nickname);
    SetText(m_levelTextMain, level);
    SetText(m_coinTextMain, PlainNumber(static_cast<long long>(CloudService::m_coin)));
    if (m_nicknameInputFieldProfile) {
        m_nicknameInputFieldProfile->SetTextWithoutNotify(CloudService::m_nickname);
    }
    SetText(m_wonTextProfile, PlainNumber(static_cast<long long>(CloudService::m_won)));
    SetText(m_lostTextProfile, PlainNumber(static_cast<long long>(CloudService::m_lost)));
    SetText(m_succesRateTextProfile, SuccessRateText(CloudService::m_won, CloudService::m_lost));
    SetText(m_peakCoinTextProfile, PlainNumber(static_cast<long long>(CloudService::m_peakCoin)));
    SetText(m_peakHandTextProfile, CloudService::m_peakHand);
    SetText(m_countryTextProfile, CountryText(CloudService::m_country));
    if (m_welcomeMain) {
        m_welcomeMain->SetActive(CloudService::m_newProfile);
        if (CloudService::m_newProfile && m_welcomeNicknameMain)
            m_welcomeNicknameMain->SetTextWithoutNotify(CloudService::m_nickname);
    }
    SetText(m_coinTextProfile, PlainNumber(static_cast<long long>(CloudService::m_coin)));
    SetText(m_levelTextProfile, level);
}

namespace {
// Display only: positioning from code never reaches the change handlers.
void Position(Slider* slider, float value) {
    if (slider)
        slider->SetValueWithoutNotify(value);
}
}  // namespace

void UIManager::PositionSoundSliders() {
    Position(m_soundSliderSettings, CloudService::m_sound);
    Position(m_audioSliderSettings, CloudService::m_audio);
    Position(m_vibrateSliderSettings, CloudService::m_vibrate);
}

void UIManager::PositionSliders() {
    PositionSoundSliders();
    if (m_gameInviteSliderSettings) {
        m_gameInviteSliderSettings->SetValueWithoutNotify(CloudService::m_gameInvite);
    }
    if (m_speedSliderSettings) {
        m_speedSliderSettings->SetValueWithoutNotify(
            static_cast<float>(std::trunc(CloudService::m_gameSpeed)));
    }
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
    if (panel == m_notEnoughPanel)
        SetNotEnoughPanel();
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
    if (CloudService::m_instance && m_nicknameInputFieldProfile) {
        CloudService::m_instance->SetNickname(m_nicknameInputFieldProfile->text());
    }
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
    if (!CloudService::m_instance || !m_soundSliderSettings)
        return;
    CloudService::m_instance->SetSound(m_soundSliderSettings->value() != 0);
    if (AudioManager::m_instance)
        AudioManager::m_instance->StartBackgroundMusic();
}

void UIManager::AudioSliderOnValueChanged() {
    if (CloudService::m_instance && m_audioSliderSettings) {
        CloudService::m_instance->SetAudio(m_audioSliderSettings->value() != 0);
    }
}

void UIManager::VibrateSliderOnValueChanged() {
    if (CloudService::m_instance && m_vibrateSliderSettings) {
        CloudService::m_instance->SetVibrate(m_vibrateSliderSettings->value() != 0);
    }
}

void UIManager::GameInviteSliderOnValueChanged() {
    if (CloudService::m_instance && m_gameInviteSliderSettings) {
        CloudService::m_instance->SetGameInvite(m_gameInviteSliderSettings->value() != 0);
    }
}

void UIManager::SpeedSliderOnValueChanged() {
    if (CloudService::m_instance && m_speedSliderSettings) {
        CloudService::m_instance->SetGameSpeed(m_speedSliderSettings->value());
    }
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

void UIManager::SetNotEnoughPanel() {
    LocalSettings& s = LocalSettings::Current();
    if (m_instagramButton)
        m_instagramButton->interactable = s.GetInt("INSTAGRAM") == 0;
    if (m_facebookButton)
        m_facebookButton->interactable = s.GetInt("FACEBOOK") == 0;
    if (m_mailButton)
        m_mailButton->interactable = s.GetInt("MAIL") == 0;
    if (m_youtubeButton)
        m_youtubeButton->interactable = s.GetInt("YOUTUBE") == 0;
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
