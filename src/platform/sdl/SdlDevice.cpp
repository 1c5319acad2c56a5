/*
 * Plays rumbles on the first SDL haptic device that supports them and passes links and the screen
 * saver setting to SDL. The device is chosen once, in the constructor, and closed in the
 * destructor. When none qualifies, m_haptic stays null and Rumble returns without effect.
 */
#include "platform/sdl/SdlDevice.h"

#include "platform/engine/Log.h"

namespace fs {

SdlHaptics::SdlHaptics() {
    if (!(SDL_WasInit(SDL_INIT_HAPTIC) & SDL_INIT_HAPTIC) &&
        SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0)
        return;
    for (int i = 0; i < SDL_NumHaptics() && !m_haptic; ++i) {
        SDL_Haptic* h = SDL_HapticOpen(i);
        if (h && SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0) {
            m_haptic = h;
        } else if (h) {
            // A device that opens but cannot rumble is closed here, because the destructor closes
            // only m_haptic.
            SDL_HapticClose(h);
        }
    }
}

SdlHaptics::~SdlHaptics() {
    if (m_haptic)
        SDL_HapticClose(m_haptic);
}

void SdlHaptics::Rumble(float strength, Uint32 ms) {
    if (m_haptic)
        SDL_HapticRumblePlay(m_haptic, strength, ms);
}

void SdlPlatformShell::OpenUrl(const std::string& url) {
    if (url.empty())
        return;
    if (SDL_OpenURL(url.c_str()) != 0)
        Log::Error("cannot open link ", url, ": ", SDL_GetError());
}

void SdlPlatformShell::SetScreenNeverSleeps() {
    SDL_DisableScreenSaver();
}

void SdlPlatformShell::ShowRatingPrompt() {
    Log::Debug("rating prompt: not available on this desktop");
}

}  // namespace fs
