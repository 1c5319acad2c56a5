#pragma once

#include <string>

#include "platform/engine/Registered.h"

namespace fs {

// The profile's interfaces to the screens above it, implemented up there, so that nothing in
// profile includes a higher folder.

// What the profile shows (UIManager implements it and registers itself).
class ProfileView : public Registered<ProfileView> {
  public:
    // Fills every menu from the profile cache and shows the main menu.
    virtual void Initialize() = 0;
    // Whether the table is on screen.
    virtual bool AtTheTable() const = 0;
    // The profile could not be read and was kept as `keptAs` (empty: left in place).
    virtual void ShowProfileDamaged(const std::string& keptAs) = 0;
    // Another copy of the game holds the profile (true), or no longer (false: it has loaded).
    virtual void ShowProfileBusy(bool busy) = 0;
    virtual void LoginPanel() = 0;
    // The coin-change notice: the signed amount and its sound.
    virtual void NewNotification(int coinChange) = 0;
    // The daily reward's button on the main menu, and the time left until it can be taken.
    virtual void SetRewardButton(bool enable) = 0;
    virtual void SetRewardTimer(const std::string& time) = 0;

  protected:
    ~ProfileView() = default;
};

// What the profile sounds (AudioManager implements it and registers itself).
class ProfileSounds : public Registered<ProfileSounds> {
  public:
    // The slot machine's spin, and its stop whatever the settings.
    virtual void SpinMachineAudio() = 0;
    virtual void SpinMachineAudioStop() = 0;

  protected:
    ~ProfileSounds() = default;
};

}  // namespace fs
