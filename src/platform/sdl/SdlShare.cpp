/*
 * Takes the share picture from the app's own drawing, treating an empty size as no picture, and
 * hands text to SDL's clipboard, logging a failure.
 */
#include "platform/sdl/SdlShare.h"

#include <SDL.h>

#include "platform/engine/Log.h"
#include "platform/sdl/SdlApp.h"

namespace fs {

std::optional<Picture> SdlScreenCapture::CaptureScreen() {
    Picture p = m_app.DrawPixels();
    if (p.width <= 0 || p.height <= 0)
        return std::nullopt;
    return p;
}

void SdlClipboard::SetText(const std::string& text) {
    if (SDL_SetClipboardText(text.c_str()) != 0)
        Log::Error("clipboard: ", SDL_GetError());
}

}  // namespace fs
