#pragma once

#include <functional>
#include <string>

#include "platform/engine/Math.h"
#include "platform/engine/Picture.h"

namespace fs {

class Button;
class Image;
class Scene;
class SceneObject;
class Slider;
class Text;

// The logical screen the layout is authored for (landscape).
inline constexpr float kScreenWidth = 1920;
inline constexpr float kScreenHeight = 1080;

// Small builders of the authored layout's widgets.
SceneObject* MakeGroup(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at = {});
Image* MakeImage(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at);
Text* MakeText(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at,
               const std::string& text = {});
// A plain box of the given size and colour.
Image* MakeBox(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at, float w,
               float h, Color color);
// Sets the object's box size (the drawn and clicked area).
void SetSize(SceneObject* obj, float w, float h);
// Sets a text's font size in logical units and its weight.
void SetFont(Text* text, float size, bool bold);
// A text in a box of w x h with the font size and weight.
Text* BoxedText(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at, float w,
                float h, float font, bool bold, const std::string& text = {});
// A picture in a box of w x h.
Image* PictureBox(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at, float w,
                  float h, const Sprite& sprite);
// A button with a label; `onClick` runs when it is pressed.
Button* MakeButton(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at,
                   const std::string& label, std::function<void()> onClick);
// A setting's control with its label before it: a switch for a whole-number range of one
// step (on/off), else a slider showing its value with `unit` after it.
Slider* MakeSlider(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at,
                   const std::string& label, float min, float max, bool wholeNumbers,
                   std::function<void(float)> onChange, const std::string& unit = {});

// A menu screen's root under `root`: opaque over the whole screen with its title at the top.
SceneObject* MenuBackdrop(Scene& scene, SceneObject* root, const std::string& name,
                          const std::string& title);

}  // namespace fs
