#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/engine/Math.h"

namespace fs {

class Scene;
class SceneObject;
class Image;
class Text;
class TextStyle;
class ImageStyle;
class Slider;
class InputField;

// An object's box on the screen plane, in world units (origin at the screen centre, y up):
// the point of box coordinates (u, v), each in [-0.5, 0.5], is origin + u * ax + v * ay.
// Rotation about the screen axis turns ax and ay; a turn about the vertical axis shortens ax
// (the quarter-turn flip of a card).
struct BoxTransform {
    Vec3 origin;
    Vec3 ax;  // the box's full width, as a vector
    Vec3 ay;  // the box's full height, as a vector

    Vec3 At(float u, float v) const { return origin + ax * u + ay * v; }
    // The box coordinates of a world point; nullopt when the box has no area on screen.
    std::optional<Vec3> ToBox(Vec3 world) const;
    // true when the box is seen from its back, so pictures must be mirrored to read right.
    bool Mirrored() const { return ax.x * ay.y - ax.y * ay.x < 0; }
};

// One object to draw, in drawing order, with what it shows.
struct DrawItem {
    SceneObject* object = nullptr;
    BoxTransform box;
    float width = 0, height = 0;  // the box in the object's local units
    bool sized = false;           // it has a RectSize
    float alpha = 1;              // the product of the CanvasGroups above it
    const Image* image = nullptr;
    const ImageStyle* imageStyle = nullptr;
    const Text* text = nullptr;
    const TextStyle* textStyle = nullptr;
    Slider* slider = nullptr;
    InputField* inputField = nullptr;
    bool hitTarget = false;  // takes (and hides from what is below) pointer input
};

// A hash of everything drawing the item reads (its box, alpha, picture, colours, fill, text,
// styles, slider value and field text): two items of equal signature draw the same pixels.
std::uint64_t DrawSignature(const DrawItem& item);

// Walks the active objects of the scene in tree order (a parent before its children, children
// in child order) and lists what each one shows; later items are drawn over earlier ones.
std::vector<DrawItem> BuildDrawList(const Scene& scene);

// The topmost hit target whose box contains `world`, or nullptr.
SceneObject* HitTest(const std::vector<DrawItem>& items, Vec3 world);

// The box transform of `object` at size w x h in its local units.
BoxTransform BoxOf(const SceneObject& object, float w, float h);

}  // namespace fs
