#pragma once

#include <string>
#include <vector>

#include "match/MatchHooks.h"
#include "online/OnlineHooks.h"
#include "platform/engine/Component.h"
#include "platform/engine/Picture.h"
#include "platform/services/Multiplayer.h"
#include "profile/ProfileHooks.h"
#include "screens/CoinNotice.h"
#include "screens/PanelStack.h"
#include "seats/SeatHooks.h"

namespace fs {

struct Settlement;

class Button;
class Image;
class InputField;
class PhotoPicker;
class PlatformShell;
class Player;
class SceneObject;
class Slider;
class TablePanel;
class Text;

// The links of the build: the maker's social pages and the store page.
struct ShellLinks {
    std::string instagram = "https://www.instagram.com/foursets.game";
    std::string facebook = "https://www.facebook.com/foursets.game";
    std::string youtube = "https://www.youtube.com/@foursets.game";
};

// The screen controller: the front of the panel stack (one screen at a time, overlays over it),
// the menus filled from the profile cache, the coin-change notice, and the table screen's
// operations, under the names the rest of the game calls them by. Each screen is a `Panel`
// registered on the stack by the scene builder; its widgets are scene objects shown or hidden
// as a whole.
class UIManager : public Behaviour,
                  public SeatView,
                  public MatchView,
                  public RoomView,
                  public ProfileView {
  public:
    static UIManager* m_instance;

    // --- platform, handed in by the program ---
    PlatformShell* m_platform = nullptr;
    PhotoPicker* m_photoPicker = nullptr;
    ShellLinks m_links;

    // --- the table's root, and the coin-change notice over every screen ---
    SceneObject* m_gamePanel = nullptr;
    CoinNotice& Notice() { return m_notice; }
    // The stack the screens are registered on (by the scene builder) and shown through.
    PanelStack& panels() { return m_stack; }

    // The root of the registered panel of class T (nullptr before the scene builder registered
    // it).
    template <typename T>
    SceneObject* RootOf() const {
        T* panel = m_stack.Get<T>();
        return panel ? panel->root() : nullptr;
    }

    // --- main menu ---
    // The root of the main menu (nullptr before it was built).
    SceneObject* MainMenuRoot() const;
    // A new profile's nickname question, answered: the typed nickname (the one filled in when
    // left empty).
    void WelcomeButton();

    // --- table screen ---
    // The table's panel, with its widgets (registered by the scene builder before any table
    // operation runs).
    TablePanel& Table() const;
    Text* m_multiplayerRoomNameText = nullptr;
    SceneObject* m_waitingPlayersPanel = nullptr;
    SceneObject* m_emojiButtonGame = nullptr;

    // --- login panel: what is said about the stores (UIManagerStores.cpp) ---
    // The profile could not be read and was kept as `keptAs` (empty: left in place): the login
    // panel says so and, when it was kept aside, offers a fresh profile.
    void ShowProfileDamaged(const std::string& keptAs) override;
    // Another copy of the game holds the profile: the login panel says so until it loads.
    void ShowProfileBusy(bool busy) override;
    // The player chose a fresh profile in place of the damaged one.
    void FreshStartButton();
    // The login panel's message: the profile's trouble, then each device store set aside.
    std::string StoreMessage() const;

    // --- shell ---
    // Fills every menu from the profile cache and shows the main menu.
    void Initialize() override;
    // Whether the table is on screen (the game panel shown).
    bool AtTheTable() const override;
    void DeActivatePanels();
    void LoginPanel() override;
    void MainPanel();
    void ProfilePanel();
    void HowToPanel();
    void SettingsPanel();
    void NotEnoughPanel();
    // The coin-change notice: the signed amount ("+4500", "-1500", "0") and its sound.
    void NewNotification(int coinChange) override;
    void SetRewardButton(bool enable) override;
    void SetRewardTimer(const std::string& time) override;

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
    void ClosePrivacyPolicyButton();

    // --- table screen ---
    void SetPlayerInfo() override;
    void GamePanel();
    void StartCoinAnimation() override;
    void EnableReadyGamePanel() override;
    void ArrowActive(int winnedArrowAngle, bool activate) override;
    void ScoreboardActive() override;
    void ScoreboardButton() override;
    void CloseScoreboardButton() override;
    void NextRoundButton() override;
    void ReadyButton();
    void CloseReadyPanel() override;
    void PlayButton() override;
    void ClosePlayButton() override;
    // Auto play, a switch: on, it plays the rest of the match for the player (arranges and
    // readies each hand, plays each turn) until switched off; the button says which.
    void AutoPlayButton();
    void AutoSortButton();
    // Puts the player's hand into the strong arrangement (Player::HintSortCards).
    void HintButton();
    void ActivePlayButton() override;
    // Each seat takes the nickname and avatar of its profile widgets (an offline match starts).
    void CopySeatInfoFromWidgets() override;
    // The coin pile of the table.
    SceneObject* CoinPile() const override;
    void HomeButton();
    // The exit question: what leaving costs (the stake), over the table.
    void ExitQuestion();
    void ExitGameButton();
    // The exit question's "Stay": back to the table.
    void StayButton();
    // The finish panel's ranking, totals and the local seat's pay.
    void SetFinishPanel(const std::vector<Player*>& players, const Settlement& settlement) override;
    void ShowFinishPanel() override;
    void FinishGamePanel();
    // Whether the finish panel is up (the match is over).
    bool FinishShown() const;
    // The online turn timer ring of the local seat (0 to 1).
    void SetTurnTimerFill(float fill) override;

    // --- free coins, the bonus spinner and sharing (UIManagerRewards.cpp) ---
    // The daily reward button: DailyRewardManager.Reward, then the coins into the main menu.
    void BonusButton();
    // Closes the daily reward's message.
    void CloseDailyRewardButton();
    // A rewarded video (AdService.ShowRewarded), whose reward the ad service pays.
    void FreeCoinButton();
    // The finish panel's rewarded video: the same as the free-coin button.
    void DoubleRewardButton();
    // Switches the finish panel to its share view and shares a screenshot with the share text.
    void ShareScreenButton();
    // Sharing is done: the ranking view again.
    void ResetShareScreen();
    // Tells the player where the shared picture was saved ("" when it was not).
    void ShowShareResult(const std::string& savedTo);
    // Opens the bonus spinner over the main menu, and closes it (which stops its sound).
    void SpinnerButton();
    void CloseSpinnerButton();

    // --- room screens and the online table (UIManagerRooms.cpp) ---
    SceneObject* m_fillBotsButton = nullptr;     // the custom-room host's fill-with-bots button
    SceneObject* m_backToMatchButton = nullptr;  // the main menu's way back into a kept seat
    Text* m_tableNoticeText = nullptr;           // "Reconnecting…" and failed deal checks
    SceneObject* m_emojiChoices = nullptr;       // the emoji button's choices
    Text* m_menuMessageText = nullptr;           // why the last online match ended, on the menu

    void MultiplayerButton();
    void CustomRoomButton();
    void ConnectingPanel();
    void YouAreOfflinePanel();
    void CustomRoomPanel();
    // The form of a new custom room.
    void CreateRoomPanel();
    void RoomInvitePanel();
    void CloseConnectingButton();
    void CloseYouAreOfflineButton();
    void CloseCustomRoomButton();
    // The form's create: fee (at least 1500), name (made unique with digits), password.
    void CreateCustomRoomButton();
    void RefreshCustomRoomButton();
    void SearchRoomInputFieldOnValueChanged();
    // A row's join: the coins against the shown fee, then the join with the typed password.
    void JoinCustomRoom(const std::string& roomName, const std::string& entranceFee,
                        const std::string& password);
    void AcceptInviteButton();
    // Waits up to 15 s for the lobby, then starts the random match or lists the custom rooms,
    // or shows the offline screen.
    Routine IOfflinePanel(bool custom);
    void SetMultiplayerRoomName(const std::string& roomName) override;
    void OpenWaitingPlayers() override;
    void CloseWaitingPlayers() override;
    void SetFill(bool shown) override;
    void SetCustomRooms(const std::vector<RoomListEntry>& rooms) override;
    void NewInvite(const std::string& entranceFee, const std::string& roomName) override;
    // A create, join or search failed: the reason, back on the screen it was asked from.
    void RoomFailed(const std::string& message) override;
    // The online match ended early; the menu after the reload shows why.
    void OnlineEnded(const std::string& message) override;
    void SetBackToMatch(bool shown) override;
    void SetTableNotice(const std::string& text) override;
    void ShowServerSettlement(int pay) override;
    void BackToMatchButton();
    void FillBotsButton();
    // The emoji button: shows or hides its choices.
    void EmojiChoicesButton();
    // The emoji button's choice: the local seat shows it on every device of the room.
    void EmojiButton(int emojiID);

    // --- what tests and headless runs read ---
    // The root of the screen shown (nullptr when none).
    SceneObject* ShownPanel() const;
    // The root of the panel on top: an overlay over the screen, or the screen.
    SceneObject* TopPanel();
    const std::string& lastNotification() const { return m_lastNotification; }
    int notificationCount() const { return m_notificationCount; }
    int initializeCount() const { return m_initializeCount; }
    bool playButtonActive() const;

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    // The registered screen of class T (nullptr before the scene builder registered it).
    template <typename T>
    T* Screen() const {
        return m_stack.Get<T>();
    }
    // "CPU 2 takes it with a run": the seat at the arrow's angle and the kind of its set.
    std::string TrickResultText(int winnedArrowAngle) const;
    void ShowPanel(SceneObject* panel);
    // Shows the registered screen of class T, or pushes / pops the overlay of class T.
    template <typename T>
    void ShowScreen() {
        if (T* screen = Screen<T>())
            m_stack.Show(*screen);
    }
    template <typename T>
    void ShowOverlay(bool shown) {
        if (T* overlay = Screen<T>())
            shown ? m_stack.Push(*overlay) : m_stack.Pop(*overlay);
    }
    // Pushes or pops the overlay whose root is `root`.
    void ShowOverlay(SceneObject* root, bool shown);
    void FillMenus();
    void PositionSliders();
    void PositionSoundSliders();
    void RefreshCoinTexts();
    void SetAvatarPictures(const Sprite& picture);
    void ShowAutoPlay();
    // Readies the hand being arranged a frame later, while auto play is on; `arrange` puts it
    // into the automatic arrangement first.
    Routine IAutoReady(bool arrange);
    void SocialReward(const char* flag, int coins, const std::string* url);

    Routine IHideNotification();
    static constexpr double kNoticeSeconds = 2.5;
    PanelStack m_stack;
    CoinNotice m_notice;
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
// The country as the profile shows it: "Not set" for none, or for the invariant culture of a
// system without a locale.
std::string CountryText(const std::string& country);
// The success rate text: won x 100 / (won + lost) as "0.##" followed by " %"; "0 %" for none.
std::string SuccessRateText(double won, double lost);

}  // namespace fs
