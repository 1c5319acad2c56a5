#pragma once

#include <SDL.h>

#include "platform/services/Haptics.h"
#include "platform/services/PlatformShell.h"

namespace fs {

// Haptics through SDL's haptic API on the first device that has a rumble; nothing without one.
class SdlHaptics : public Haptics {
  public:
    // Opens the first haptic device, if there is one (the caller has initialised SDL).
    SdlHaptics();
    ~SdlHaptics() override;
    SdlHaptics(const SdlHaptics&) = delete;
    SdlHaptics& operator=(const SdlHaptics&) = delete;

    void Selection() override { Rumble(0.25f, 15); }
    void Impact(ImpactStrength s) override {
        Rumble(s == ImpactStrength::Light    ? 0.35f
               : s == ImpactStrength::Medium ? 0.6f
                                             : 1.0f,
               s == ImpactStrength::Heavy ? 60 : 35);
    }
    void Success() override { Rumble(0.5f, 90); }
    bool hasDevice() const { return m_haptic != nullptr; }

  private:
    void Rumble(float strength, Uint32 ms);
    SDL_Haptic* m_haptic = nullptr;
};

// Links open in the system's browser (SDL_OpenURL); keeping the screen awake switches SDL's
// screen saver off; a desktop has no store rating prompt, so that is only logged.
class SdlPlatformShell : public PlatformShell {
  public:
    void OpenUrl(const std::string& url) override;
    void SetScreenNeverSleeps() override;
    void ShowRatingPrompt() override;
};

}  // namespace fs
