/*
 * Builds the pieces of a user interface out of scene objects and components. The Make functions
 * create an object under a parent through MakeGroup, attach what the widget needs and return the
 * component the caller goes on to configure, or the bare object for a group. Buttons and sliders
 * also get a child object for their label. SetSize and SetFont adjust a widget that already
 * exists.
 */
#include "app/Widgets.h"

#include "platform/engine/Scene.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"

namespace fs {

SceneObject* MakeGroup(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at) {
    SceneObject* obj = scene.CreateObject(name, parent);
    obj->localPosition = at;
    return obj;
}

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

// Changes the RectSize already on the object and adds one only when it is missing, so calling it
// again resizes without stacking a second component.
void SetSize(SceneObject* obj, float w, float h) {
    if (auto* r = obj->GetComponent<RectSize>()) {
        r->width = w;
        r->height = h;
    } else {
        obj->AddComponent<RectSize>(w, h);
    }
}

// Looks on the Text's own object for a TextStyle and reuses it, so a later call restyles the text
// in place.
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
    obj->AddComponent<RectSize>(300, 90);
    obj->AddComponent<Image>()->color = {0.96f, 0.78f, 0.25f, 1};
    Button* b = obj->AddComponent<Button>();
    b->onClick = std::move(onClick);
    Text* t = MakeText(scene, obj, name + "Label", {}, label);
    t->color = {0.12f, 0.09f, 0.05f, 1};
    SetFont(t, 34, true);
    return b;
}

// Sets the range but no starting value; the caller does that through the returned Slider. The
// label is a child placed 450 units to the left, so it moves with the slider.
Slider* MakeSlider(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at,
                   const std::string& label, float min, float max, bool wholeNumbers,
                   std::function<void(float)> onChange) {
    SceneObject* obj = MakeGroup(scene, parent, name, at);
    obj->AddComponent<RectSize>(500, 36);
    obj->AddComponent<Image>()->color = {0.85f, 0.85f, 0.85f, 1};
    Slider* s = obj->AddComponent<Slider>();
    s->minValue = min;
    s->maxValue = max;
    s->wholeNumbers = wholeNumbers;
    s->onValueChanged = std::move(onChange);
    Text* t = MakeText(scene, obj, name + "Label", {-450, 0, 0}, label);
    SetFont(t, 36, false);
    return s;
}

}  // namespace fs
