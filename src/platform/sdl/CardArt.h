#pragma once

#include <SDL.h>

#include <optional>
#include <string>

namespace fs {

class TextCache;

// A card named "card S-R": suit S (0 clubs, 1 diamonds, 2 hearts, 3 spades) and rank R (2 to
// 14, the ace high).
struct CardName {
    int suit;
    int rank;
};
std::optional<CardName> ParseCardName(const std::string& name);

// The text of a rank as printed on a face: 2 to 10, J, Q, K, A.
std::string RankLabel(int rank);

// The colour a suit is printed in: red and black, or with `fourColours` clubs green, diamonds
// blue, hearts red and spades black, so that no two suits share a colour.
SDL_Color SuitColour(int suit, bool fourColours);

// Paints the blank paper of a face, w x h pixels: white, rounded, with a grey edge.
SDL_Surface* PaintCardPaper(int w, int h);
// Paints a card face on a copy of `paper` (from PaintCardPaper): a large rank and suit in the
// top-left corner, which a fan leaves visible, and a large suit in the middle. The caller frees
// it.
SDL_Surface* PaintCardFace(TextCache& fonts, CardName card, bool fourColours, SDL_Surface* paper);
// Paints the back of a card.
SDL_Surface* PaintCardBack(int w, int h);
// Paints a rounded rectangle of one colour with soft edges (radius in pixels).
SDL_Surface* PaintRoundedRect(int w, int h, int radius, SDL_Color colour);

}  // namespace fs
