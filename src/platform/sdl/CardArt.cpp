/*
 * Paints card faces, backs and rounded panels pixel by pixel into 32-bit RGBA surfaces, and
 * translates card names into suit and rank. Coverage supplies the soft edges: its value becomes a
 * pixel's alpha at the outline and a blending factor between border and interior. A face is drawn
 * on a copy of ready-made paper, so one paper can serve many faces. The painters return nullptr
 * when no surface can be made.
 */
#include "platform/sdl/CardArt.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/sdl/TextCache.h"

namespace fs {

namespace {

// Indexed by CardName's suit, so the order must follow its numbers 0 to 3.
const char* const kSuitGlyphs[4] = {"\xE2\x99\xA3", "\xE2\x99\xA6", "\xE2\x99\xA5", "\xE2\x99\xA0"};

// Coverage of a pixel centre by a rounded rectangle inset by `inset` pixels: 0 outside, 1 inside,
// in between on the edge.
float Coverage(int x, int y, int w, int h, float radius, float inset) {
    float px = x + 0.5f, py = y + 0.5f;
    float left = inset, top = inset, right = w - inset, bottom = h - inset;
    float r = std::max(0.0f, radius - inset);
    // The nearest point of the inner rectangle whose corners are the centres of the corner arcs.
    // Its distance to the pixel, less r, is the signed distance to the outline, along straight
    // sides as well as corners. std::clamp needs its low bound no higher than its high one, so the
    // radius must not exceed half the shorter side.
    float cx = std::clamp(px, left + r, right - r);
    float cy = std::clamp(py, top + r, bottom - r);
    float dx = px - cx, dy = py - cy;
    float d = std::sqrt(dx * dx + dy * dy) - r;
    // With square corners an inside pixel is clamped to itself, which would give d = 0 and a
    // coverage of only 0.5. The distance to the nearest side is used instead; it is negative
    // inside.
    if (r == 0)
        d = std::max({left - px, px - right, top - py, py - bottom});
    // A centre on the outline (d = 0) is half covered; half a pixel further in gives 1, half a
    // pixel further out gives 0.
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

// Expects a surface from NewSurface, whose format stores the bytes as R, G, B, A, and a pixel
// inside it: nothing is checked. Coverage scales the alpha only, so the colour is not
// premultiplied.
void Put(SDL_Surface* s, int x, int y, SDL_Color c, float a) {
    auto* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = static_cast<Uint8>(std::lround(a * c.a));
}

SDL_Color Mix(SDL_Color a, SDL_Color b, float t) {
    // The differences are computed as int, so they may be negative. `t` must stay within 0 to 1
    // for the result to fit a byte: from 150 to 252 at 0.5 gives 201.
    auto m = [t](Uint8 x, Uint8 y) { return static_cast<Uint8>(std::lround(x + (y - x) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

SDL_Surface* NewSurface(int w, int h) {
    return SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
}

// Draws `text` with its top-left corner at (x, y), or centred on (x, y) when `centred`.
void Glyphs(SDL_Surface* dst, TTF_Font* font, const std::string& text, SDL_Color c, int x, int y,
            bool centred) {
    if (!font)
        return;
    SDL_Surface* g = TTF_RenderUTF8_Blended(font, text.c_str(), c);
    if (!g)
        return;
    // Blending lets the smooth edges of the glyph mix with what is already painted below.
    SDL_SetSurfaceBlendMode(g, SDL_BLENDMODE_BLEND);
    SDL_Rect at{centred ? x - g->w / 2 : x, centred ? y - g->h / 2 : y, g->w, g->h};
    SDL_BlitSurface(g, nullptr, dst, &at);
    SDL_FreeSurface(g);
}

}  // namespace

std::optional<CardName> ParseCardName(const std::string& name) {
    constexpr std::string_view kPrefix = "card ";
    // The shortest valid name has one digit on each side of the hyphen, as in "card 0-2".
    if (name.size() < kPrefix.size() + 3 || name.compare(0, kPrefix.size(), kPrefix) != 0)
        return std::nullopt;
    const char* p = name.data() + kPrefix.size();
    const char* end = name.data() + name.size();
    int suit = -1, rank = -1;
    auto r1 = std::from_chars(p, end, suit);
    // The end is tested before the character is read, since a name such as "card 123" stops right
    // there.
    if (r1.ec != std::errc{} || r1.ptr == end || *r1.ptr != '-')
        return std::nullopt;
    auto r2 = std::from_chars(r1.ptr + 1, end, rank);
    // The rank must use up the rest of the name, so "card 3-14" gives suit 3 and rank 14 while
    // "card 3-14x" is refused.
    if (r2.ec != std::errc{} || r2.ptr != end)
        return std::nullopt;
    if (suit < 0 || suit > 3 || rank < 2 || rank > 14)
        return std::nullopt;
    return CardName{suit, rank};
}

std::string RankLabel(int rank) {
    switch (rank) {
        case 11:
            return "J";
        case 12:
            return "Q";
        case 13:
            return "K";
        case 14:
            return "A";
        default:
            return std::to_string(rank);
    }
}

SDL_Color SuitColour(int suit, bool fourColours) {
    constexpr SDL_Color kBlack{28, 28, 34, 255}, kRed{204, 28, 40, 255};
    constexpr SDL_Color kGreen{18, 128, 52, 255}, kBlue{24, 78, 200, 255};
    if (!fourColours)
        return (suit == 1 || suit == 2) ? kRed : kBlack;
    switch (suit) {
        case 0:
            return kGreen;
        case 1:
            return kBlue;
        case 2:
            return kRed;
        default:
            return kBlack;
    }
}

SDL_Surface* PaintRoundedRect(int w, int h, int radius, SDL_Color colour) {
    SDL_Surface* s = NewSurface(w, h);
    if (!s)
        return nullptr;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            Put(s, x, y, colour, Coverage(x, y, w, h, static_cast<float>(radius), 0));
    }
    return s;
}

SDL_Surface* PaintCardPaper(int w, int h) {
    SDL_Surface* s = NewSurface(w, h);
    if (!s)
        return nullptr;
    const float radius = w * 0.09f;
    // Narrow cards keep an edge of at least one pixel: a width of 60 would give 0.72, a width of
    // 200 gives 2.4.
    const float border = std::max(1.0f, w * 0.012f);
    constexpr SDL_Color kEdge{150, 150, 160, 255}, kPaper{252, 252, 248, 255};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The outer coverage becomes the alpha and cuts the card's shape; the inner one turns
            // the edge colour into paper.
            float outer = Coverage(x, y, w, h, radius, 0);
            float inner = Coverage(x, y, w, h, radius, border);
            Put(s, x, y, Mix(kEdge, kPaper, inner), outer);
        }
    }
    return s;
}

SDL_Surface* PaintCardFace(TextCache& fonts, CardName card, bool fourColours, SDL_Surface* paper) {
    if (!paper)
        return nullptr;
    // The copy leaves `paper` unchanged and still the caller's; it also sets the size of the face.
    SDL_Surface* s = SDL_DuplicateSurface(paper);
    if (!s)
        return nullptr;
    const int w = s->w, h = s->h;
    SDL_Color ink = SuitColour(card.suit, fourColours);
    // Of the valid ranks only 10 has two characters, and it gets a smaller font to fit: 34 pixels
    // instead of 40 on a card 100 wide.
    std::string rank = RankLabel(card.rank);
    // The corner index is what a fan shows: rank and suit each about a third of the width.
    int rankPx = static_cast<int>(w * (rank.size() > 1 ? 0.34f : 0.40f));
    Glyphs(s, fonts.Font(rankPx, true), rank, ink, static_cast<int>(w * 0.06f),
           static_cast<int>(h * 0.01f), false);
    Glyphs(s, fonts.Font(static_cast<int>(w * 0.34f), false), kSuitGlyphs[card.suit], ink,
           static_cast<int>(w * 0.07f), static_cast<int>(h * 0.30f), false);
    Glyphs(s, fonts.Font(static_cast<int>(w * 0.66f), false), kSuitGlyphs[card.suit], ink,
           static_cast<int>(w * 0.62f), static_cast<int>(h * 0.66f), true);
    return s;
}

SDL_Surface* PaintCardBack(int w, int h) {
    SDL_Surface* s = NewSurface(w, h);
    if (!s)
        return nullptr;
    // The same share of the width as in PaintCardPaper, so front and back have the same corners.
    const float radius = w * 0.09f;
    const float frame = w * 0.06f;
    constexpr SDL_Color kPaper{250, 250, 246, 255}, kDeep{22, 50, 118, 255},
        kLine{58, 98, 178, 255};
    const float cell = w * 0.10f;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float outer = Coverage(x, y, w, h, radius, 0);
            float inner = Coverage(x, y, w, h, radius, frame);
            // A lattice of diagonal lines on the blue field.
            float a = std::fmod(x + y, cell) / cell, b = std::fmod(x - y + 10 * cell, cell) / cell;
            float line = (a < 0.16f || b < 0.16f) ? 1.0f : 0.0f;
            SDL_Color field = Mix(kDeep, kLine, line);
            // Where `inner` is 0 the paper colour shows as a frame around the patterned field.
            Put(s, x, y, Mix(kPaper, field, inner), outer);
        }
    }
    return s;
}

}  // namespace fs
