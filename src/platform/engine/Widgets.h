#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Picture.h"

namespace fs {

// An image widget: a picture tinted by a colour, optionally filled only in part (a timer ring).
class Image : public Cloneable<Image> {
  public:
    Sprite sprite;
    Color color{};
    float fillAmount = 1;
    bool enabled = true;
};

// A text widget.
class Text : public Cloneable<Text> {
  public:
    std::string text;
    Color color{};
    bool enabled = true;
};

}  // namespace fs
