#pragma once

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Picture.h"

namespace fs {

class Button;
class Image;
class InputField;
class PhotoPicker;
class PlatformShell;
class Player;
class SceneObject;
class Slider;
class Text;

// The links of the build: the maker's social pages and the store page.
struct ShellLinks {
    std::string instagram = "https://www.instagram.com/foursets.game";
    std::string facebook = "https://www.facebook.com/foursets.game";
    std::string youtube = "https://www.youtube.com/@foursets.game";
};

// The screen controller: the panel list (exactly one panel shown at a time), the menus filled
// from the profile cache, the coin-change notice, and the table screen's operations. Panels and
// groups are scene objects shown or hidden as a whole.
class UIManager : public Behaviour {
  public:
    static UIManager* m_instance;

    // --- platform, handed in by the program ---
    PlatformShell* m_platform = nullptr;
    PhotoPicker* m_photoPicker = nullptr;
    ShellLinks m_links;

    // --- panels, in the order of m_panels ---
    SceneObject* m_loginPanel = nullptr;
    SceneObject* m_mainPanel = nullptr;
    SceneObject* m_profilePanel = nullptr;
    SceneObject* m_howToPanel = nullptr;
    SceneObject* m_settingsPanel = nullptr;
    SceneObject* m_privacyPolicyPanel = nullptr;
    SceneObject* m_notEnoughPanel = nullptr;
    SceneObject* m_customRoomPanel = nullptr;
    SceneObject* m_roomInvitePanel = nullptr;
    SceneObject* m_youAreOfflinePanel = nullptr;
    SceneObject* m_connectingPanel = nullptr;
    SceneObject* m_gamePanel = nullptr;
    SceneObject* m_finishGamePanel = nullptr;
    SceneObject* m_notificationPanel = nullptr;
    std::vector<SceneObject*> m_panels;

    // --- main menu ---
    Image* m_avatarImageMain = nullptr;
    Text* m_nicknameTextMain = nullptr;
    Text* m_levelTextMain = nullptr;
    Text* m_coinTextMain = nullptr;
    Button* m_rewardButtonMain = nullptr;
    Text* m_rewardTimerTextMain = nullptr;

    // --- profile screen ---
    InputField* m_nicknameInputFieldProfile = nullptr;
    Image* m_avatarImageProfile = nullptr;
    Text* m_wonTextProfile = nullptr;
    Text* m_lostTextProfile = nullptr;
    Text* m_succesRateTextProfile = nullptr;
    Text* m_peakCoinTextProfile = nullptr;
    Text* m_peakHandTextProfile = nullptr;
    Text* m_countryTextProfile = nullptr;
    Text* m_levelTextProfile = nullptr;
    Text* m_coinTextProfile = nullptr;

    // --- settings screen ---
    Slider* m_soundSliderSettings = nullptr;
    Slider* m_audioSliderSettings = nullptr;
    Slider* m_vibrateSliderSettings = nullptr;
    Slider* m_speedSliderSettings = nullptr;
    Slider* m_gameInviteSliderSettings = nullptr;
    SceneObject* m_privacyPolicyText = nullptr;

    // --- not-enough-coins screen ---
    Button* m_instagramButton = nullptr;
    Button* m_facebookButton = nullptr;
    Button* m_mailButton = nullptr;
    Button* m_youtubeButton = nullptr;

    // --- table screen ---
    Text* m_multiplayerRoomNameText = nullptr;
    SceneObject* m_waitingPlayersPanel = nullptr;
    SceneObject* m_readyGamePanel = nullptr;
    SceneObject* m_autoSortButton = nullptr;
    SceneObject* m_scoreboardButton = nullptr;
    Button* m_playButton = nullptr;
    Button* m_autoPlayButton = nullptr;
    SceneObject* m_autoPlayIcon = nullptr;
    SceneObject* m_exitPanel = nullptr;
    SceneObject* m_winnedArrowNextPanel = nullptr;
    SceneObject* m_scoreboardPanel = nullptr;
    SceneObject* m_profileGame = nullptr;
    SceneObject* m_profileUpGame = nullptr;
    SceneObject* m_profileRightGame = nullptr;
    SceneObject* m_profileLeftGame = nullptr;
    SceneObject* m_emojiButtonGame = nullptr;
    Image* m_profileTimerImageGame = nullptr;
    Text* m_profileNicknameGame = nullptr;
    Image* m_profileAvatarGame = nullptr;
    Text* m_profileUpNicknameGame = nullptr;
    Image* m_profileUpAvatarGame = nullptr;
    Text* m_profileRightNicknameGame = nullptr;
    Image* m_profileRightAvatarGame = nullptr;
    Text* m_profileLeftNicknameGame = nullptr;
    Image* m_profileLeftAvatarGame = nullptr;
    Text* m_coinInTableText = nullptr;
    SceneObject* m_coinInTable = nullptr;
    SceneObject* m_scoreTemplate = nullptr;
    // Scoreboard columns, in the order local, right, top, left.
    struct ScoreColumn {
        Text* nickname = nullptr;
        Image* avatar = nullptr;
        Text* total = nullptr;
        SceneObject* rows = nullptr;
    };
    ScoreColumn m_scoreColumns[4];
    SceneObject* m_closeScoreboardButton = nullptr;
    // Finish screen places 1 to 4.
    Text* m_finishNicknames[4] = {};
    Image* m_finishAvatars[4] = {};
    Text* m_winCoinTextFinish = nullptr;
    SceneObject* m_finishPanelFinish = nullptr;
    SceneObject* m_sharePanelFinish = nullptr;
    Text* m_shareTextFinish = nullptr;
    Text* m_shareSummaryFinish = nullptr;  // the share view's picture of the result
    Text* m_coinTextNotification = nullptr;

    // --- login panel: what is said about the stores (UIManagerStores.cpp) ---
    Text* m_storeMessageLogin = nullptr;
    SceneObject* m_freshStartButtonLogin = nullptr;
    // The profile could not be read and was kept as `keptAs` (empty: left in place): the login
    // panel says so and, when it was kept aside, offers a fresh profile.
    void ShowProfileDamaged(const std::string& keptAs);
    // The player chose a fresh profile in place of the damaged one.
    void FreshStartButton();
    // The login panel's message: the profile's trouble, then each device store set aside.
    std::string StoreMessage() const;

    // --- shell ---
    // Fills every menu from the profile cache and shows the main menu.
    void Initialize();
    void DeActivatePanels();
    void LoginPanel();
    void MainPanel();
    void ProfilePanel();
    void HowToPanel();
    void SettingsPanel();
    void NotEnoughPanel();
    // The coin-change notice: the signed amount ("+4500", "-1500", "0") and its sound.
    void NewNotification(int coinChange);
    void SetRewardButton(bool enable);
    void SetRewardTimer(const std::string& time);

    // --- main menu and its screens ---
    void PlayNowButton();
    void ProfileButton() { ProfilePanel(); }
    void HowToButton() { HowToPanel(); }
    void SettingsButton() { SettingsPanel(); }
    void AchievementsButton();
    void LeaderboardButton();
    void NicknameInputFieldOnEditEnd();
    void ChangeAvatarButton();
    void CloseProfileButton();
    void CloseHowToButton() { MainPanel(); }
    void SoundSliderOnValueChanged();
    void AudioSliderOnValueChanged();
    void VibrateSliderOnValueChanged();
    void GameInviteSliderOnValueChanged();
    void SpeedSliderOnValueChanged();
    void PrivacyPolicyButton();
    void RateUsButton();
    void MoreAppsButton() {}
    void CloseSettingsButton();
    void InstagramButton();
    void FacebookButton();
    void YoutubeButton();
    void MailButton();
    void CloseNotEnoughButton() { MainPanel(); }
    // Escape or the system's back key: a menu screen goes back to the main menu, the table
    // asks whether to leave.
    void BackButton();

    // --- table screen ---
    void SetPlayerInfo();
    void GamePanel();
    void StartCoinAnimation();
    void EnableReadyGamePanel();
    void ArrowActive(int winnedArrowAngle, bool activate);
    void ScoreboardActive();
    void ScoreboardButton();
    void CloseScoreboardButton();
    void NextRoundButton();
    void ReadyButton();
    void PlayButton();
    void AutoPlayButton();
    void AutoSortButton();
    void ActivePlayButton();
    void HomeButton();
    void ExitGameButton();
    // Settles the match for the local seat and shows the finish screen.
    void SetFinishPanel(const std::vector<Player*>& players);
    void FinishGamePanel();
    // The online turn timer ring of the local seat (0 to 1).
    void SetTurnTimerFill(float fill);

    // --- free coins, the bonus spinner and sharing (UIManagerRewards.cpp) ---
    SceneObject* m_spinnerPanel = nullptr;  // the bonus spinner, over the main menu
    // The daily reward button: DailyRewardManager.Reward, then the coins into the main menu.
    void BonusButton();
    // A rewarded video (AdService.ShowRewarded), whose reward the ad service pays.
    void FreeCoinButton();
    // The finish panel's rewarded video: the same as the free-coin button.
    void DoubleRewardButton();
    // Switches the finish panel to its share view and shares a screenshot with the share text.
    void ShareScreenButton();
    // Sharing is done: the ranking view again.
    void ResetShareScreen();
    // Opens the bonus spinner over the main menu, and closes it (which stops its sound).
    void SpinnerButton();
    void CloseSpinnerButton();

    // --- what tests and headless runs read ---
    // The panel of m_panels that is shown (nullptr when none).
    SceneObject* ShownPanel() const;
    const std::string& lastNotification() const { return m_lastNotification; }
    int notificationCount() const { return m_notificationCount; }
    int initializeCount() const { return m_initializeCount; }
    bool playButtonActive() const;

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    void ShowPanel(SceneObject* panel);
    void FillMenus();
    void PositionSliders();
    void PositionSoundSliders();
    void RefreshCoinTexts();
    void SetAvatarPictures(const Sprite& picture);
    void SetScoreboard();
    void SetNotEnoughPanel();
    void SocialReward(const char* flag, int coins, const std::string* url);
    // The profile side of the settlement: pay, won or lost, experience and the reports.
    void SettleLocalSeat(int place, int pay);

    Routine IHideNotification();
    static constexpr double kNoticeSeconds = 2.5;
    std::string m_profileDamage;  // the login panel's line about the profile, when damaged
    RoutineId m_hideNotification;
    std::string m_lastNotification;
    int m_notificationCount = 0;
    int m_initializeCount = 0;
};

// A number as the screens write it: whole, no grouping, a minus sign when negative.
std::string PlainNumber(long long value);
// A coin change as the notice writes it: "+4500", "-1500", "0".
std::string SignedAmount(long long value);
// The level of an experience: the whole experience divided by 1000.
long long LevelOf(double experience);
// The success rate text: won x 100 / (won + lost) as "0.##" followed by " %"; "0 %" for none.
std::string SuccessRateText(double won, double lost);

}  // namespace fs
