#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Picture.h"

namespace fs::content {

// A straight-alpha colour of 8-bit channels.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// A point in picture pixels: x to the right, y down, (0, 0) the top-left corner.
struct Pt {
    float x = 0, y = 0;
};

// Signed distance in pixels from a point to a shape's edge: negative inside.
using Sdf = std::function<float(Pt)>;

// Shapes as signed distances; combine them with Union, Intersect and Subtract.
Sdf CircleSdf(Pt centre, float radius);
Sdf EllipseSdf(Pt centre, float rx, float ry);
// A stroke of `thickness` along the segment a-b, with round ends.
Sdf LineSdf(Pt a, Pt b, float thickness);
Sdf RoundRectSdf(Pt topLeft, Pt bottomRight, float radius);
// A stroke of `thickness` along the circle's arc from `fromDeg` to `toDeg`, clockwise on the
// picture (0 degrees points right, 90 down), with round ends.
Sdf ArcSdf(Pt centre, float radius, float fromDeg, float toDeg, float thickness);
// A convex polygon, points in either winding.
Sdf PolygonSdf(std::vector<Pt> points);
// A heart whose lobes' tops touch y = top, `width` wide.
Sdf HeartSdf(Pt topCentre, float width);
Sdf Union(Sdf a, Sdf b);
Sdf Intersect(Sdf a, Sdf b);
Sdf Subtract(Sdf a, Sdf minus);

// A square picture drawn with anti-aliased shapes, each composited over what is there.
class Canvas {
  public:
    Canvas(std::string name, int size);

    int size() const { return m_picture.width; }
    void Fill(Rgba colour);
    // Paints the shape (its edges smoothed over one pixel) in `colour`.
    void Draw(const Sdf& shape, Rgba colour);
    // The finished picture.
    Sprite Finish();

  private:
    void Blend(std::size_t index, Rgba colour, float coverage);

    Picture m_picture;
};

}  // namespace fs::content
