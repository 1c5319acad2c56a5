#pragma once

#include <string>
#include <utility>

#include "platform/engine/Picture.h"
#include "screens/UiPanel.h"

namespace fs {

class Button;
class Image;
class InputField;
class SceneObject;
class Text;

// "Signing in...": the store message (kept up to date every frame, as device stores may be set
// aside while it shows) and the fresh start, hidden until the profile was set aside. Escape
// waits for the sign-in.
class LoginScreen : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "LoginPanel"; }
    SceneObject* Build(Scene& scene, SceneObject* parent) override;

    // Writes `message` and shows the fresh start or not.
    void Say(const std::string& message, bool offerFreshStart);

    Text* storeMessage() const { return m_storeMessage; }
    SceneObject* freshStartButton() const { return m_freshStart; }

  private:
    Text* m_storeMessage = nullptr;
    SceneObject* m_freshStart = nullptr;
};

// The main menu: the player's name, level and coins, the daily reward with its countdown, the
// ways into a match and the menu's screens, and a new profile's nickname question. Escape stays
// here. `coinIcon` is the picture beside the balance.
class MainMenuScreen : public UiPanel {
  public:
    MainMenuScreen(UIManager& manager, Sprite coinIcon)
        : UiPanel(manager), m_coinIcon(std::move(coinIcon)) {}
    std::string Name() const override { return "MainPanel"; }
    SceneObject* Build(Scene& scene, SceneObject* parent) override;

    // Name, level, coins from the profile cache; the nickname question while the profile is new.
    void Fill();
    void RefreshCoins();
    void SetNickname(const std::string& nickname);
    void SetAvatar(const Sprite& picture);
    // The daily reward can be taken (it shakes) or not (it rests).
    void SetRewardButton(bool enable);
    void SetRewardTimer(const std::string& time);
    // The nickname question's answer: the typed nickname (the one filled in when left empty).
    void Welcome();
    // The online ways laid out on the menu by the room screens' builder: the line saying why
    // the last online match ended, and the way back into a kept seat (either may be nullptr).
    void SetOnlineWidgets(Text* message, SceneObject* backToMatch);
    void SetMessage(const std::string& message);
    void ShowBackToMatch(bool shown);

    Text* coins() const { return m_coins; }
    Text* nickname() const { return m_nickname; }
    Button* rewardButton() const { return m_rewardButton; }
    Text* rewardTimer() const { return m_rewardTimer; }
    SceneObject* welcome() const { return m_welcome; }
    InputField* welcomeNickname() const { return m_welcomeNickname; }
    Text* message() const { return m_message; }
    SceneObject* backToMatchButton() const { return m_backToMatch; }

  private:
    Sprite m_coinIcon;
    Image* m_avatar = nullptr;
    Text* m_nickname = nullptr;
    Text* m_level = nullptr;
    Text* m_coins = nullptr;
    Button* m_rewardButton = nullptr;
    Text* m_rewardTimer = nullptr;
    SceneObject* m_welcome = nullptr;
    InputField* m_welcomeNickname = nullptr;
    Text* m_message = nullptr;
    SceneObject* m_backToMatch = nullptr;
};

}  // namespace fs
