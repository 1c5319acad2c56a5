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

bool SdlDeviceServices::OpenUrl(const std::string& url) {
    if (url.empty())
        return false;
    if (SDL_OpenURL(url.c_str()) != 0) {
        Log::Error("cannot open link ", url, ": ", SDL_GetError());
        return false;
    }
    return true;
}

void SdlDeviceServices::SetScreenSleep(bool allowed) {
    if (allowed)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

}  // namespace fs
