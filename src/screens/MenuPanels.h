#pragma once

#include <string>
#include <utility>

#include "platform/engine/Picture.h"
#include "screens/UiPanel.h"

namespace fs {

class Button;
class Image;
class InputField;
class Slider;
class Text;

// The profile: nickname, picture and the player's figures, all from the profile cache. Escape
// goes back to the menu.
class ProfileScreen : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "ProfilePanel"; }
    SceneObject* Build(Scene& scene, SceneObject* parent) override;
    void Back() override;

    // Writes the nickname and every figure from the profile cache.
    void Fill();
    // The coins and the peak coins again (after a coin change).
    void RefreshCoins();
    void SetAvatar(const Sprite& picture);
    // The nickname as typed, stored unchanged.
    void NicknameEdited();

    Text* country() const { return m_country; }

  private:
    InputField* m_nickname = nullptr;
    Image* m_avatar = nullptr;
    Text* m_won = nullptr;
    Text* m_lost = nullptr;
    Text* m_successRate = nullptr;
    Text* m_peakCoin = nullptr;
    Text* m_peakHand = nullptr;
    Text* m_country = nullptr;
    Text* m_level = nullptr;
    Text* m_coins = nullptr;
};

// The settings: music, effects, vibration, invitations, the pause between turns, and the
// device's own four-colour suits and strong bots. Escape goes back to the menu.
class SettingsScreen : public UiPanel {
  public:
    // `fourColourKey` names the local setting of the four-colour suits; the pause between turns
    // goes from `speedMin` to `speedMax` seconds.
    SettingsScreen(UIManager& manager, std::string fourColourKey, float speedMin, float speedMax)
        : UiPanel(manager),
          m_fourColourKey(std::move(fourColourKey)),
          m_speedMin(speedMin),
          m_speedMax(speedMax) {}
    std::string Name() const override { return "SettingsPanel"; }
    SceneObject* Build(Scene& scene, SceneObject* parent) override;
    void Back() override;

    // Puts every switch and the slider where the profile cache has them (no change handler
    // runs); `soundOnly`: the music, effects and vibration switches alone.
    void Position(bool soundOnly = false);
    // The player's changes, stored in the profile.
    void SoundChanged();
    void AudioChanged();
    void VibrateChanged();
    void GameInviteChanged();
    void SpeedChanged();

    Slider* sound() const { return m_sound; }
    Slider* audio() const { return m_audio; }
    Slider* speed() const { return m_speed; }

  private:
    std::string m_fourColourKey;
    float m_speedMin, m_speedMax;
    Slider* m_sound = nullptr;
    Slider* m_audio = nullptr;
    Slider* m_vibrate = nullptr;
    Slider* m_gameInvite = nullptr;
    Slider* m_speed = nullptr;
};

// Not enough coins, with the one-time social rewards: each button can be pressed while its
// reward was not taken on this device. Escape goes back to the menu.
class NotEnoughScreen : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "NotEnoughPanel"; }
    SceneObject* Build(Scene& scene, SceneObject* parent) override;
    void Back() override;
    void OnShow() override;

    Button* instagram() const { return m_instagram; }
    Button* mail() const { return m_mail; }

  private:
    Button* m_instagram = nullptr;
    Button* m_facebook = nullptr;
    Button* m_youtube = nullptr;
    Button* m_mail = nullptr;
};

}  // namespace fs
