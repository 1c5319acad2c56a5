/*
 * Builds the widgets of the screens as scene objects with components attached. The builders start
 * from MakeGroup, which creates the named object at a position local to its parent, and then add
 * size, picture, text or behaviour. SetSize and SetFont reuse a component that is already there,
 * so they serve both while building and for later changes. Most builders return the main
 * component, through which the caller makes further adjustments. A slider also gets a small
 * behaviour that keeps the value text beside it current.
 */
#include "screens/Widgets.h"

#include <cstdio>

#include "platform/engine/Component.h"
#include "platform/engine/PanelAnimation.h"
#include "platform/engine/Scene.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"

namespace fs {

SceneObject* MakeGroup(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at) {
    SceneObject* obj = scene.CreateObject(name, parent);
    obj->localPosition = at;
    return obj;
}

// Sets no size; PictureBox adds one with SetSize, and MakeBox builds its own object with a size
// from the start.
Image* MakeImage(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at) {
    return MakeGroup(scene, parent, name, at)->AddComponent<Image>();
}

Image* MakeBox(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at, float w,
               float h, Color color) {
    SceneObject* obj = MakeGroup(scene, parent, name, at);
    obj->AddComponent<RectSize>(w, h);
    Image* img = obj->AddComponent<Image>();
    img->color = color;
    return img;
}

// Changes an existing RectSize in place, so repeated calls never stack a second one on the object.
void SetSize(SceneObject* obj, float w, float h) {
    if (auto* r = obj->GetComponent<RectSize>()) {
        r->width = w;
        r->height = h;
    } else {
        obj->AddComponent<RectSize>(w, h);
    }
}

// Creates the TextStyle on first use. MakeSlider depends on this: it reads the style back right
// after the call without a null check.
void SetFont(Text* text, float size, bool bold) {
    auto* style = text->object().GetComponent<TextStyle>();
    if (!style)
        style = text->object().AddComponent<TextStyle>();
    style->fontSize = size;
    style->bold = bold;
}

Text* MakeText(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at,
               const std::string& text) {
    Text* t = MakeGroup(scene, parent, name, at)->AddComponent<Text>();
    t->text = text;
    return t;
}

Button* MakeButton(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at,
                   const std::string& label, std::function<void()> onClick) {
    SceneObject* obj = MakeGroup(scene, parent, name, at);
    // The starting size, which a caller can change with SetSize on the button's object.
    obj->AddComponent<RectSize>(300, 90);
    obj->AddComponent<Image>()->color = {0.96f, 0.78f, 0.25f, 1};
    Button* b = obj->AddComponent<Button>();
    b->onClick = std::move(onClick);
    // The label is a child at the button's centre, named after the button with "Label" added.
    // UIManager::ShowAutoPlay finds it by that name, so the pattern must be kept.
    Text* t = MakeText(scene, obj, name + "Label", {}, label);
    t->color = {0.12f, 0.09f, 0.05f, 1};
    SetFont(t, 34, true);
    return b;
}

namespace {
// Writes a slider's value beside it, with one decimal and a unit.
class SliderValueText : public Behaviour {
  public:
    // Both pointers have to be set before the first Update, which uses them unchecked.
    Slider* slider = nullptr;
    Text* text = nullptr;
    std::string unit;

  protected:
    // Polls the slider, so the text follows however the value was changed. A value of 2.5 with the
    // unit " s" gives "2.5 s"; text beyond 31 characters is cut off. The widget is written only
    // when the text differs.
    void Update(float) override {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f%s", static_cast<double>(slider->value()),
                      unit.c_str());
        if (text->text != buf)
            text->text = buf;
    }
};
}  // namespace

Slider* MakeSlider(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at,
                   const std::string& label, float min, float max, bool wholeNumbers,
                   std::function<void(float)> onChange, const std::string& unit) {
    // An on/off option is a switch (a click turns it over); anything else a slider with its
    // value beside it. Their left edges line up, their labels stand in one column before them.
    const bool isSwitch = wholeNumbers && max - min == 1;
    // A whole-number range from 0 to 1 becomes a switch; 0 to 2, or 0 to 1 without whole numbers,
    // becomes a slider.
    const float w = isSwitch ? 130 : 500, h = isSwitch ? 54 : 36;
    // Positions are centres, so the wider control is shifted to keep the left edges level. A
    // switch moves by 130 / 2 - 65 = 0 and a slider by 500 / 2 - 65 = 185, which puts both left
    // edges at 65 left of `at`.
    SceneObject* obj = MakeGroup(scene, parent, name, at + Vec3{w / 2 - 65, 0, 0});
    obj->AddComponent<RectSize>(w, h);
    if (!isSwitch)
        obj->AddComponent<Image>()->color = {0.85f, 0.85f, 0.85f, 1};
    Slider* s = obj->AddComponent<Slider>();
    s->minValue = min;
    s->maxValue = max;
    s->wholeNumbers = wholeNumbers;
    // Assigned after the range, so setting the limits cannot run the callback. The starting value
    // is left to the caller.
    s->onValueChanged = std::move(onChange);
    // The 600 wide box is centred 340 before the control's left edge, so its right-aligned text
    // ends 40 units short of the control.
    Text* t = MakeText(scene, obj, name + "Label", {-w / 2 - 340, 0, 0}, label);
    SetSize(&t->object(), 600, 50);
    SetFont(t, 36, false);
    t->object().GetComponent<TextStyle>()->align = TextAlign::Right;
    if (!isSwitch) {
        // The 180 wide box is centred 110 past the right edge, which leaves a gap of 20 units.
        Text* value = MakeText(scene, obj, name + "Value", {w / 2 + 110, 0, 0});
        SetSize(&value->object(), 180, 50);
        SetFont(value, 36, true);
        obj->AddComponentWith<SliderValueText>([&](SliderValueText& v) {
            v.slider = s;
            v.text = value;
            v.unit = unit;
        });
    }
    return s;
}

SceneObject* MenuBackdrop(Scene& scene, SceneObject* root, const std::string& name,
                          const std::string& title) {
    SceneObject* p = MakeGroup(scene, root, name);
    p->AddComponent<RectSize>(kScreenWidth, kScreenHeight);
    p->AddComponent<Image>()->color = {0.04f, 0.24f, 0.15f, 1};
    SetFont(MakeText(scene, p, name + "Title", {0, 470, 0}, title), 64, true);
    // Opaque from its first frame: the table never shows through a menu.
    auto* show = p->AddComponent<PanelAnimation>();
    // With no fade and a starting scale of 1, the panel has its full size and opacity from the
    // start.
    show->fade = false;
    show->startScale = 1;
    return p;
}

Text* BoxedText(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at, float w,
                float h, float font, bool bold, const std::string& text) {
    Text* t = MakeText(scene, parent, name, at, text);
    SetSize(&t->object(), w, h);
    SetFont(t, font, bold);
    return t;
}

Image* PictureBox(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at, float w,
                  float h, const Sprite& sprite) {
    Image* img = MakeImage(scene, parent, name, at);
    SetSize(&img->object(), w, h);
    img->sprite = sprite;
    return img;
}

}  // namespace fs
