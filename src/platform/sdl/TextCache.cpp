#include "platform/sdl/TextCache.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs {

namespace {
constexpr std::uint64_t kKeepFrames = 120;
}

int SnapTextPixels(float pixels) {
    int p = std::max(4, static_cast<int>(std::lround(pixels)));
    if (p > 48)
        return (p + 4) / 8 * 8;
    if (p > 24)
        return (p + 2) / 4 * 4;
    return p;
}

TextCache::~TextCache() {
    for (auto& [key, e] : m_entries)
        SDL_DestroyTexture(e.texture);
    for (auto& [key, f] : m_fonts)
        TTF_CloseFont(f);
}

bool TextCache::Open(SDL_Renderer* renderer, const std::string& fontDir, std::string* error) {
    m_renderer = renderer;
    std::filesystem::path dir(fontDir);
    m_regularPath = (dir / "DejaVuSans.ttf").string();
    m_boldPath = (dir / "DejaVuSans-Bold.ttf").string();
    std::error_code ec;
    if (!std::filesystem::exists(m_regularPath, ec)) {
        if (error)
            *error = "font not found: " + m_regularPath;
        return false;
    }
    if (!std::filesystem::exists(m_boldPath, ec))
        m_boldPath = m_regularPath;
    return true;
}

TTF_Font* TextCache::Font(int pixelSize, bool bold) {
    auto key = std::make_pair(pixelSize, bold);
    if (auto it = m_fonts.find(key); it != m_fonts.end())
        return it->second;
    TTF_Font* f = TTF_OpenFont((bold ? m_boldPath : m_regularPath).c_str(), pixelSize);
    m_fonts[key] = f;
    return f;
}

const TextCache::Entry* TextCache::Get(const std::string& text, int pixelSize, bool bold,
                                       int wrapPixels, Align align) {
    if (text.empty() || !m_renderer)
        return nullptr;
    Key key{text, pixelSize, bold, wrapPixels, static_cast<int>(align)};
    if (auto it = m_entries.find(key); it != m_entries.end()) {
        it->second.lastUsed = m_frame;
        return it->second.texture ? &it->second : nullptr;
    }
    Entry e;
    e.lastUsed = m_frame;
    if (TTF_Font* font = Font(pixelSize, bold)) {
        TTF_SetFontWrappedAlign(font, align == Align::Left     ? TTF_WRAPPED_ALIGN_LEFT
                                      : align == Align::Center ? TTF_WRAPPED_ALIGN_CENTER
                                                               : TTF_WRAPPED_ALIGN_RIGHT);
        SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), {255, 255, 255, 255},
                                                        static_cast<Uint32>(wrapPixels));
        if (s) {
            e.texture = SDL_CreateTextureFromSurface(m_renderer, s);
            e.width = s->w;
            e.height = s->h;
            SDL_FreeSurface(s);
            if (e.texture)
                SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
        }
    }
    auto [it, inserted] = m_entries.emplace(std::move(key), e);
    return it->second.texture ? &it->second : nullptr;
}

void TextCache::EndFrame() {
    ++m_frame;
    if (m_frame % 30 != 0)
        return;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (m_frame - it->second.lastUsed > kKeepFrames) {
            SDL_DestroyTexture(it->second.texture);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace fs
