/*
 * Renders texts to white textures and caches them together with the fonts and the shortened texts.
 * Open sets the renderer and font paths and must come first; Get and Fit then draw on Font, which
 * opens each size and weight once. EndFrame advances the frame counter that Get stamps on entries,
 * and frees those left unused. Failed fonts and renderings are cached as null too, so they are not
 * retried on each call.
 */
#include "platform/sdl/TextCache.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs {

namespace {
// EndFrame sweeps only each 30th frame, so a texture can outlive this limit: last used in frame
// 10, it is freed in frame 150.
constexpr std::uint64_t kKeepFrames = 120;
}

// Sizes up to 24 stay exact with a floor of 4, those above go to multiples of 4, and those above
// 48 to multiples of 8: 30 becomes 32 and 53 becomes 56.
int SnapTextPixels(float pixels) {
    int p = std::max(4, static_cast<int>(std::lround(pixels)));
    if (p > 48)
        return (p + 4) / 8 * 8;
    if (p > 24)
        return (p + 2) / 4 * 4;
    return p;
}

// This must run while the renderer and SDL_ttf are still up, since the textures belong to the one
// and the fonts to the other.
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
    // Without a bold face, bold text is drawn with the regular one, so only the regular file is
    // required.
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

// The returned pointer leads into the map, whose nodes do not move, so it holds until EndFrame
// drops the entry.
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
        // The alignment is a setting of the shared font, so it is set again before each rendering.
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

const std::string& TextCache::Fit(const std::string& text, int pixelSize, bool bold,
                                  int maxPixels) {
    auto key = std::make_tuple(text, pixelSize, bold, maxPixels);
    if (auto it = m_fitted.find(key); it != m_fitted.end())
        return it->second;
    std::string out = text;
    TTF_Font* font = Font(pixelSize, bold);
    int w = 0, h = 0;
    // A text that cannot be measured or that contains a line break is returned unchanged.
    if (font && TTF_SizeUTF8(font, text.c_str(), &w, &h) == 0 && w > maxPixels &&
        text.find('\n') == std::string::npos) {
        // The longest head of whole characters that fits with the ellipsis.
        static const std::string kEllipsis = "\xE2\x80\xA6";
        // lo is the byte length accepted so far and hi the largest still considered. If no head
        // fits, lo stays 0 and the result is the ellipsis alone.
        std::size_t lo = 0, hi = text.size();
        auto fits = [&](std::size_t n) {
            std::string head = text.substr(0, n) + kEllipsis;
            return TTF_SizeUTF8(font, head.c_str(), &w, &h) == 0 && w <= maxPixels;
        };
        // UTF-8 continuation bytes have the form 10xxxxxx; stepping back over them avoids cutting
        // a character in half. In "aé", three bytes long, a cut at 2 moves back to 1.
        auto boundary = [&](std::size_t n) {
            while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
                --n;
            return n;
        };
        while (lo < hi) {
            std::size_t mid = boundary((lo + hi + 1) / 2);
            if (mid <= lo) {
                break;
            } else if (fits(mid)) {
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        out = text.substr(0, boundary(lo)) + kEllipsis;
    }
    // Clearing comes before the insertion so that the new reference stays valid; references from
    // earlier calls end here.
    if (m_fitted.size() > 4096)
        m_fitted.clear();
    return m_fitted.emplace(std::move(key), std::move(out)).first->second;
}

void TextCache::EndFrame() {
    ++m_frame;
    if (m_frame % 30 != 0)
        return;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (m_frame - it->second.lastUsed > kKeepFrames) {
            // An Entry does not free its texture itself, so this has to come before the erase.
            SDL_DestroyTexture(it->second.texture);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace fs
