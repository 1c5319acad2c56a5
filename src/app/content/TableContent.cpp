/*
 * Paints the table's marks and icons from distance shapes, each on a transparent square canvas.
 * Each public function passes a painter to Draw, which prepares the canvas, runs the painter and
 * finishes the sprite. The sprite is a function-local static, so painting happens on the first
 * call and callers share one object afterwards. Painters layer from back to front, so reordering
 * their draws would hide details.
 */
#include "app/content/TableContent.h"

#include <cmath>
#include <numbers>

#include "app/content/Canvas.h"

namespace fs::content {

namespace {
constexpr Rgba kWhite{255, 255, 255};
constexpr Rgba kGold{247, 196, 46};
constexpr Rgba kDarkGold{176, 124, 16};
constexpr float kS = kMarkSide;

// `paint` is a plain function pointer, so only lambdas without captures can be passed; painters
// take their sizes from constants such as kS.
Sprite Draw(const char* name, int side, void (*paint)(Canvas&)) {
    Canvas c(name, side);
    c.Fill({0, 0, 0, 0});
    paint(c);
    return c.Finish();
}
}  // namespace

const Sprite& WaitingMark() {
    static const Sprite s = Draw("mark waiting", kMarkSide, [](Canvas& c) {
        c.Draw(ArcSdf({kS / 2, kS / 2}, kS * 0.36f, 0, 359.9f, kS * 0.1f), kWhite);
        // Three dots: still arranging.
        for (int i = -1; i <= 1; ++i)
            c.Draw(CircleSdf({kS / 2 + i * kS * 0.16f, kS / 2}, kS * 0.055f), kWhite);
    });
    return s;
}

const Sprite& ReadyMark() {
    static const Sprite s = Draw("mark ready", kMarkSide, [](Canvas& c) {
        // The tick is cut out of the disc rather than painted on it, so it stays transparent and
        // whatever lies behind the mark shows through.
        c.Draw(
            Subtract(CircleSdf({kS / 2, kS / 2}, kS * 0.46f),
                     Union(LineSdf({kS * 0.28f, kS * 0.52f}, {kS * 0.44f, kS * 0.68f}, kS * 0.1f),
                           LineSdf({kS * 0.44f, kS * 0.68f}, {kS * 0.74f, kS * 0.34f}, kS * 0.1f))),
            kWhite);
    });
    return s;
}

const Sprite& PlayingMark() {
    static const Sprite s = Draw("mark playing", kMarkSide, [](Canvas& c) {
        // The triangle's corners average to x = (0.38 + 0.74 + 0.38) / 3 = 0.5 of the side, so it
        // looks centred although it reaches further right than left.
        c.Draw(Subtract(CircleSdf({kS / 2, kS / 2}, kS * 0.46f),
                        PolygonSdf({{kS * 0.38f, kS * 0.28f},
                                    {kS * 0.74f, kS * 0.5f},
                                    {kS * 0.38f, kS * 0.72f}})),
               kWhite);
    });
    return s;
}

const Sprite& AutoPlayMark() {
    static const Sprite s = Draw("mark auto", kMarkSide, [](Canvas& c) {
        const Pt mid{kS / 2, kS / 2};
        const float r = kS * 0.25f;
        const Rgba ink{30, 30, 30};
        c.Draw(CircleSdf(mid, kS * 0.47f), kWhite);
        // Two arrows chasing each other round the middle.
        for (float start : {200.0f, 20.0f}) {
            // The arcs run from 200 to 325 and from 20 to 145 degrees, half a turn apart. The 55
            // degrees left between them make room for the arrowheads.
            const float end = start + 125;
            c.Draw(ArcSdf(mid, r, start, end, kS * 0.08f), ink);
            const float a = end * std::numbers::pi_v<float> / 180;
            const Pt at{mid.x + r * std::cos(a), mid.y + r * std::sin(a)};
            const Pt along{-std::sin(a), std::cos(a)};  // clockwise on the picture
            const Pt out{std::cos(a), std::sin(a)};
            const float h = kS * 0.12f;
            // The head sits on the arc's end: its tip lies h ahead along the tangent and its base
            // runs h to either side along the radius. Changing the sweep therefore moves and turns
            // the head with it.
            c.Draw(PolygonSdf({{at.x + along.x * h, at.y + along.y * h},
                               {at.x + out.x * h, at.y + out.y * h},
                               {at.x - out.x * h, at.y - out.y * h}}),
                   ink);
        }
    });
    return s;
}

const Sprite& CoinIcon() {
    static const Sprite s = Draw("coin icon", kMarkSide, [](Canvas& c) {
        const Pt mid{kS / 2, kS / 2};
        c.Draw(CircleSdf(mid, kS * 0.47f), kDarkGold);
        c.Draw(CircleSdf(mid, kS * 0.40f), kGold);
        // Angles grow clockwise from the right, so 200 to 290 degrees puts the highlight on the
        // upper left.
        c.Draw(ArcSdf(mid, kS * 0.30f, 200, 290, kS * 0.05f), {255, 236, 150});
        // A card suit stamped in the middle.
        c.Draw(Union(CircleSdf({mid.x, mid.y - kS * 0.06f}, kS * 0.1f),
                     PolygonSdf({{mid.x - kS * 0.08f, mid.y + kS * 0.2f},
                                 {mid.x + kS * 0.08f, mid.y + kS * 0.2f},
                                 {mid.x, mid.y}})),
               kDarkGold);
    });
    return s;
}

const Sprite& PotPicture() {
    static const Sprite s = Draw("pot", 128, [](Canvas& c) {
        // This ellipse shows only as the dish's thickness. It reaches down to y = 110 against 100
        // for the gold one, while its top at 30 is hidden behind the gold top at 28.
        c.Draw(EllipseSdf({64, 70}, 62, 40), {120, 84, 12});
        c.Draw(EllipseSdf({64, 64}, 60, 36), kGold);
        c.Draw(EllipseSdf({64, 64}, 50, 28), {18, 60, 38});
        c.Draw(EllipseSdf({64, 68}, 44, 22), {12, 44, 28});
    });
    return s;
}

const Sprite& TrickArrow() {
    static const Sprite s = Draw("trick arrow", 128, [](Canvas& c) {
        const Sdf arrow = Union(RoundRectSdf({10, 47}, {72, 81}, 6),
                                PolygonSdf({{62, 16}, {120, 64}, {62, 112}}));
        const auto grown = [&arrow](float by) {
            // Lowering the distance by `by` pushes the outline out by that many pixels. The
            // returned shape refers to the local `arrow`, so it must not be kept beyond this
            // painter.
            return Sdf([&arrow, by](Pt p) { return arrow(p) - by; });
        };
        // Largest first: growing by 7 and then by 4 leaves a dark band 3 pixels wide around a
        // white one of 4. The tip at x = 120 reaches 127, just inside the 128-pixel canvas.
        c.Draw(grown(7), {20, 20, 20, 200});
        c.Draw(grown(4), kWhite);
        c.Draw(arrow, {226, 40, 40});
    });
    return s;
}

const Sprite& CloseMark() {
    static const Sprite s = Draw("close mark", kMarkSide, [](Canvas& c) {
        const Pt mid{kS / 2, kS / 2};
        c.Draw(CircleSdf(mid, kS * 0.47f), {240, 240, 240});
        c.Draw(CircleSdf(mid, kS * 0.41f), {40, 40, 48});
        const float d = kS * 0.17f;
        c.Draw(Union(LineSdf({mid.x - d, mid.y - d}, {mid.x + d, mid.y + d}, kS * 0.1f),
                     LineSdf({mid.x + d, mid.y - d}, {mid.x - d, mid.y + d}, kS * 0.1f)),
               {250, 250, 250});
    });
    return s;
}

const Sprite& TurnGlow() {
    static const Sprite s = Draw("turn glow", kMarkSide, [](Canvas& c) {
        const Pt mid{kS / 2, kS / 2};
        for (int i = 0; i < 6; ++i) {
            // Alpha climbs from 40 to 190 while the radius shrinks from 0.5 to 0.35 of the side,
            // so the glow fades outwards. With these steps a ninth disc would need 280 and wrap
            // round in the byte.
            const auto a = static_cast<std::uint8_t>(40 + 30 * i);
            c.Draw(CircleSdf(mid, kS * (0.5f - 0.03f * i)), {255, 255, 255, a});
        }
    });
    return s;
}

}  // namespace fs::content
