#pragma once

#include "platform/engine/Component.h"

namespace fs {

// The size of an object's box in its local units (before its scale): the drawn size of its
// image, the box its text is laid out in, and the area that takes pointer input. An object
// without one is drawn and hit at kDefaultWidgetSize (a card); a text without one is drawn at
// its natural size around the object's position.
class RectSize : public Cloneable<RectSize> {
  public:
    RectSize() = default;
    RectSize(float w, float h) : width(w), height(h) {}
    float width = 0;
    float height = 0;
};

inline constexpr float kDefaultWidgetWidth = 120;
inline constexpr float kDefaultWidgetHeight = 170;

enum class TextAlign { Left, Center, Right };

// How a Text on the same object is set: font size in logical units, alignment in its box,
// bold face. Without one a text is drawn at 40 units, centred, regular.
class TextStyle : public Cloneable<TextStyle> {
  public:
    float fontSize = 40;
    TextAlign align = TextAlign::Center;
    bool bold = false;
};

enum class FillMethod { Horizontal, Radial };

// How an Image on the same object is filled when its fillAmount is below 1 (left to right, or
// clockwise from the top like a timer ring), and whether it catches the pointer (an image that
// does hides what lies under it from clicks).
class ImageStyle : public Cloneable<ImageStyle> {
  public:
    FillMethod fillMethod = FillMethod::Horizontal;
    bool raycastTarget = true;
};

// Fades an object and everything under it (alpha multiplies down the tree) and can switch off
// pointer input for the whole group; panels tween it for their show and hide animations.
class CanvasGroup : public Cloneable<CanvasGroup> {
  public:
    float alpha = 1;
    bool interactable = true;
};

}  // namespace fs
