#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace fs {

// The fonts of the window (DejaVu Sans, regular and bold) at the pixel sizes asked for, and the
// rendered texts as textures, kept while they are used and freed some frames after they are not.
class TextCache {
  public:
    // Texts are rendered white; their colour is applied when they are drawn.
    struct Entry {
        SDL_Texture* texture = nullptr;
        int width = 0;  // pixels
        int height = 0;
        std::uint64_t lastUsed = 0;
    };
    enum class Align { Left, Center, Right };

    TextCache() = default;
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // Opens the font files in `fontDir`; false with `error` set when the regular face is missing.
    bool Open(SDL_Renderer* renderer, const std::string& fontDir, std::string* error);
    // The font at `pixelSize` (regular or bold), opened on first use; nullptr if it cannot be.
    TTF_Font* Font(int pixelSize, bool bold);
    // The text rendered at `pixelSize`, lines broken at '\n' and, when `wrapPixels` > 0, at that
    // width. nullptr for an empty text or when rendering fails.
    const Entry* Get(const std::string& text, int pixelSize, bool bold, int wrapPixels,
                     Align align);
    // The text as it fits on one line of `maxPixels` at `pixelSize`: unchanged when it fits,
    // else cut at a character boundary with "…" added. Remembered per text and width.
    const std::string& Fit(const std::string& text, int pixelSize, bool bold, int maxPixels);
    // Ends a frame: frees the textures not used for a while.
    void EndFrame();
    std::size_t size() const { return m_entries.size(); }

  private:
    using Key = std::tuple<std::string, int, bool, int, int>;
    SDL_Renderer* m_renderer = nullptr;
    std::string m_regularPath;
    std::string m_boldPath;
    std::map<std::pair<int, bool>, TTF_Font*> m_fonts;
    std::map<Key, Entry> m_entries;
    std::map<std::tuple<std::string, int, bool, int>, std::string> m_fitted;
    std::uint64_t m_frame = 0;
};

// A text size in pixels snapped to a few steps, so that scale tweens reuse rendered texts.
int SnapTextPixels(float pixels);

}  // namespace fs
