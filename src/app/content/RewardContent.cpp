/*
 * Builds sprites by filling a Canvas, layering coloured distance shapes on it and finishing it.
 * Shape chooses an outline by number and SlotSymbols pairs it with a colour, while HouseAdPicture
 * places its layers at fixed pixel coordinates. Both results live in function-local statics, so
 * the first call does the drawing and later calls return the same object.
 */
#include "app/content/RewardContent.h"

#include <cmath>
#include <numbers>
#include <string>

#include "app/content/Canvas.h"

namespace fs::content {

namespace {
constexpr float kPi = std::numbers::pi_v<float>;

// A regular polygon of `n` corners around `c`, the first one straight up.
Sdf RegularPolygon(Pt c, float r, int n, float turnDeg = 0) {
    std::vector<Pt> pts;
    for (int i = 0; i < n; ++i) {
        // Taking off a quarter turn moves corner 0 from the right to the top, since y grows
        // downwards: with turnDeg 0 it lands at (c.x, c.y - r).
        float a = (turnDeg + 360.0f * i / n) * kPi / 180 - kPi / 2;
        pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return PolygonSdf(pts);
}

Sdf Shape(int kind, float s) {
    const Pt c{s / 2, s / 2};
    const float r = s * 0.36f;
    switch (kind) {
        case 0:
            return CircleSdf(c, r);
        case 1:
            return HeartSdf({c.x, s * 0.2f}, s * 0.72f);
        case 2:
            return RegularPolygon(c, r * 1.1f, 4);  // a diamond
        case 3:                                     // a star: two triangles
            // A turn of 60 degrees is half the 120 between corners, so the second triangle's
            // points fall midway between the first one's.
            return Union(RegularPolygon(c, r * 1.05f, 3), RegularPolygon(c, r * 1.05f, 3, 60));
        case 4:
            return RoundRectSdf({c.x - r, c.y - r}, {c.x + r, c.y + r}, s * 0.08f);
        case 5:
            return ArcSdf(c, r * 0.8f, 0, 359.9f, s * 0.14f);  // a ring
        default:
            return Union(LineSdf({c.x - r, c.y - r}, {c.x + r, c.y + r}, s * 0.14f),
                         LineSdf({c.x + r, c.y - r}, {c.x - r, c.y + r}, s * 0.14f));
    }
}
}  // namespace

const std::vector<Sprite>& SlotSymbols() {
    static const std::vector<Sprite> symbols = [] {
        constexpr Rgba kColours[3] = {{214, 48, 49}, {241, 178, 34}, {48, 112, 214}};
        std::vector<Sprite> out;
        for (int i = 0; i < kSlotSymbolCount; ++i) {
            Canvas c("slot symbol " + std::to_string(i), kSlotSymbolSide);
            c.Fill({250, 246, 236});
            // Symbol 9 is shape 9 % 7 = 2, the diamond, in colour 9 / 7 = 1. A count above 21
            // would read past kColours.
            c.Draw(Shape(i % 7, kSlotSymbolSide), kColours[i / 7]);
            out.push_back(c.Finish());
        }
        return out;
    }();
    return symbols;
}

const Sprite& HouseAdPicture() {
    static const Sprite picture = [] {
        constexpr int kSide = 256;
        Canvas c("house ad", kSide);
        c.Fill({13, 77, 46});
        c.Draw(CircleSdf({128, 128}, 118), {20, 96, 58});
        // Four cards fanned out: the four sets of a hand.
        for (int i = 0; i < 4; ++i) {
            const float x = 52.0f + 38.0f * i;
            // The outer cards hang lower: y is 77, 67, 67, 77 for i from 0 to 3.
            const float y = 62.0f + std::abs(1.5f - i) * 10.0f;
            // Drawn first and 2 pixels larger on each side, this dark plate stays visible as the
            // card's outline.
            c.Draw(RoundRectSdf({x - 2, y - 2}, {x + 62, y + 92}, 9), {30, 30, 36});
            c.Draw(RoundRectSdf({x, y}, {x + 60, y + 90}, 8), {250, 248, 240});
            const Rgba suit = i % 2 == 0 ? Rgba{200, 30, 40} : Rgba{30, 30, 36};
            c.Draw(HeartSdf({x + 30, y + 30}, 28), suit);
        }
        // A coin under the fan.
        c.Draw(CircleSdf({128, 200}, 34), {176, 124, 16});
        c.Draw(CircleSdf({128, 200}, 28), {247, 196, 46});
        c.Draw(RoundRectSdf({122, 184}, {134, 216}, 4), {176, 124, 16});
        return c.Finish();
    }();
    return picture;
}

}  // namespace fs::content
