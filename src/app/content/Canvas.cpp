/*
 * Turns shapes given as signed distance functions into pixels of a square picture. The shape
 * builders work out their constants once and return a closure from point to distance, and the
 * combiners wrap such closures in new ones. Canvas::Draw samples the closure, converts distance to
 * coverage and has Blend composite the colour. A new shape must keep its slope at one or less,
 * because Draw skips whole tiles on that basis.
 */
#include "app/content/Canvas.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "platform/engine/PictureCodec.h"

namespace fs::content {

namespace {

float Length(float x, float y) {
    return std::sqrt(x * x + y * y);
}

float SegmentDistance(Pt p, Pt a, Pt b) {
    const float bx = b.x - a.x, by = b.y - a.y;
    const float px = p.x - a.x, py = p.y - a.y;
    const float len2 = bx * bx + by * by;
    // The clamp keeps the nearest point between the ends, which gives strokes their round caps. A
    // segment of zero length uses t = 0 and becomes a point.
    const float t = len2 > 0 ? std::clamp((px * bx + py * by) / len2, 0.0f, 1.0f) : 0.0f;
    return Length(px - bx * t, py - by * t);
}

float Radians(float deg) {
    return deg * std::numbers::pi_v<float> / 180.0f;
}

// `deg` brought into [0, 360).
float Wrap(float deg) {
    float w = std::fmod(deg, 360.0f);
    return w < 0 ? w + 360.0f : w;
}

}  // namespace

Sdf CircleSdf(Pt c, float r) {
    return [=](Pt p) { return Length(p.x - c.x, p.y - c.y) - r; };
}

Sdf EllipseSdf(Pt c, float rx, float ry) {
    // Scaling by the shorter radius keeps the slope within one, at the price of understating
    // distances along the longer axis. With radii 44 and 34, a point 10 pixels out along x reads
    // (54 / 44 - 1) * 34 = 7.7.
    const float scale = std::min(rx, ry);
    return [=](Pt p) { return (Length((p.x - c.x) / rx, (p.y - c.y) / ry) - 1.0f) * scale; };
}

Sdf LineSdf(Pt a, Pt b, float thickness) {
    return [=](Pt p) { return SegmentDistance(p, a, b) - thickness / 2; };
}

Sdf RoundRectSdf(Pt tl, Pt br, float radius) {
    const float cx = (tl.x + br.x) / 2, cy = (tl.y + br.y) / 2;
    // The half extents are shrunk by the radius and the closure grows the box back by it, which
    // rounds the corners. The radius must not exceed half the shorter side.
    const float hx = (br.x - tl.x) / 2 - radius, hy = (br.y - tl.y) / 2 - radius;
    return [=](Pt p) {
        const float qx = std::abs(p.x - cx) - hx, qy = std::abs(p.y - cy) - hy;
        const float outside = Length(std::max(qx, 0.0f), std::max(qy, 0.0f));
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

Sdf ArcSdf(Pt c, float r, float fromDeg, float toDeg, float thickness) {
    const float span = Wrap(toDeg - fromDeg);
    const Pt a{c.x + r * std::cos(Radians(fromDeg)), c.y + r * std::sin(Radians(fromDeg))};
    const Pt b{c.x + r * std::cos(Radians(toDeg)), c.y + r * std::sin(Radians(toDeg))};
    return [=](Pt p) {
        const float angle = std::atan2(p.y - c.y, p.x - c.x) * 180.0f / std::numbers::pi_v<float>;
        float d;
        // atan2 gives -180 to 180, so the offset from the start is wrapped first. For an arc from
        // 200 to 340, straight up is -90 - 200 = -290, wrapped to 70, within the span of 140.
        // Points outside the span measure to the nearer end.
        if (Wrap(angle - fromDeg) <= span) {
            d = std::abs(Length(p.x - c.x, p.y - c.y) - r);
        } else {
            d = std::min(Length(p.x - a.x, p.y - a.y), Length(p.x - b.x, p.y - b.y));
        }
        return d - thickness / 2;
    };
}

Sdf PolygonSdf(std::vector<Pt> points) {
    // Area sign gives the winding; edge normals are made to point outward.
    float area = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Pt& a = points[i];
        const Pt& b = points[(i + 1) % points.size()];
        area += a.x * b.y - b.x * a.y;
    }
    const float sign = area >= 0 ? 1.0f : -1.0f;
    return [points = std::move(points), sign](Pt p) {
        float inside = -1e9f;
        float outside = 1e9f;
        bool out = false;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Pt& a = points[i];
            const Pt& b = points[(i + 1) % points.size()];
            const float ex = b.x - a.x, ey = b.y - a.y;
            const float len = Length(ex, ey);
            if (len == 0)
                continue;
            // Outward normal for the winding found above (y points down).
            const float nx = sign * ey / len, ny = -sign * ex / len;
            // Signed distance to the edge's line, positive on the outer side. A point is outside a
            // convex polygon as soon as one edge says so.
            const float d = (p.x - a.x) * nx + (p.y - a.y) * ny;
            inside = std::max(inside, d);
            if (d > 0)
                out = true;
            outside = std::min(outside, SegmentDistance(p, a, b));
        }
        return out ? outside : inside;
    };
}

Sdf HeartSdf(Pt top, float width) {
    const float r = width / 4;
    const Pt left{top.x - r, top.y + r};
    const Pt right{top.x + r, top.y + r};
    // The lower point; the sides run along the tangents of the lobes.
    const float tipY = top.y + r + width * 0.62f;
    const float tangent = r * std::numbers::sqrt2_v<float> / 2;
    Sdf lobes = Union(CircleSdf(left, r), CircleSdf(right, r));
    // The lobes meet in a single point at top.y + r. The upper corner sits slightly above it, so
    // the polygon fills the space beneath without a gap.
    Sdf point = PolygonSdf({{left.x - tangent, left.y + tangent},
                            {top.x, top.y + r * 0.9f},
                            {right.x + tangent, right.y + tangent},
                            {top.x, tipY}});
    return Union(std::move(lobes), std::move(point));
}

Sdf Union(Sdf a, Sdf b) {
    return [a = std::move(a), b = std::move(b)](Pt p) { return std::min(a(p), b(p)); };
}

Sdf Intersect(Sdf a, Sdf b) {
    return [a = std::move(a), b = std::move(b)](Pt p) { return std::max(a(p), b(p)); };
}

Sdf Subtract(Sdf a, Sdf minus) {
    return [a = std::move(a), m = std::move(minus)](Pt p) { return std::max(a(p), -m(p)); };
}

Canvas::Canvas(std::string name, int size) : m_picture(MakePicture(std::move(name), size, size)) {}

void Canvas::Fill(Rgba colour) {
    for (std::size_t i = 0; i < m_picture.rgba.size(); i += 4) {
        m_picture.rgba[i] = colour.r;
        m_picture.rgba[i + 1] = colour.g;
        m_picture.rgba[i + 2] = colour.b;
        m_picture.rgba[i + 3] = colour.a;
    }
}

void Canvas::Draw(const Sdf& shape, Rgba colour) {
    // Every distance here changes by at most one pixel per pixel moved, so one sample at the
    // centre of a tile tells whether the whole tile lies outside or inside the shape.
    constexpr int kTile = 8;
    // Half the diagonal of a tile is about 5.66 pixels and smoothing adds 0.5, so beyond 6.16 the
    // pixels of the tile are all empty or all full.
    const float reach = static_cast<float>(kTile) * 0.7072f + 0.5f;
    const int n = m_picture.width;
    for (int ty = 0; ty < n; ty += kTile) {
        for (int tx = 0; tx < n; tx += kTile) {
            const int xEnd = std::min(tx + kTile, n), yEnd = std::min(ty + kTile, n);
            const float centre = shape({(tx + xEnd) / 2.0f, (ty + yEnd) / 2.0f});
            if (centre > reach)
                continue;
            const bool inside = centre < -reach;
            for (int y = ty; y < yEnd; ++y) {
                for (int x = tx; x < xEnd; ++x) {
                    // An edge through the pixel's centre gives 0.5; a centre 0.3 pixels outside
                    // gives 0.2.
                    const float coverage =
                        inside ? 1.0f
                               : std::clamp(0.5f - shape({static_cast<float>(x) + 0.5f,
                                                          static_cast<float>(y) + 0.5f}),
                                            0.0f, 1.0f);
                    if (coverage > 0) {
                        Blend((static_cast<std::size_t>(y) * n + x) * 4, colour, coverage);
                    }
                }
            }
        }
    }
}

void Canvas::Blend(std::size_t i, Rgba c, float coverage) {
    std::uint8_t* px = &m_picture.rgba[i];
    const float sa = c.a / 255.0f * coverage;
    const float da = px[3] / 255.0f;
    const float oa = sa + da * (1 - sa);
    // Source and destination are both fully transparent, and going on would divide by zero.
    if (oa <= 0)
        return;
    const auto mix = [&](std::uint8_t s, std::uint8_t d) {
        // Channels are not premultiplied, so each is weighted by its alpha and divided by the
        // resulting one. Over an opaque pixel oa is 1 and this is a plain mix.
        const float v = (s * sa + d * da * (1 - sa)) / oa;
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
    };
    px[0] = mix(c.r, px[0]);
    px[1] = mix(c.g, px[1]);
    px[2] = mix(c.b, px[2]);
    px[3] = static_cast<std::uint8_t>(std::lround(oa * 255.0f));
}

Sprite Canvas::Finish() {
    // Moves the picture out of the canvas, so this must be the last call on it.
    return std::make_shared<const Picture>(std::move(m_picture));
}

}  // namespace fs::content
