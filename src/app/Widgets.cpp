#include "app/Widgets.h"

#include "platform/engine/Scene.h"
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

Text* MakeText(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at,
               const std::string& text) {
    Text* t = MakeGroup(scene, parent, name, at)->AddComponent<Text>();
    t->text = text;
    return t;
}

Button* MakeButton(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at,
                   const std::string& label, std::function<void()> onClick) {
    SceneObject* obj = MakeGroup(scene, parent, name, at);
    obj->AddComponent<Image>()->sprite = NamedSprite("button");
    Button* b = obj->AddComponent<Button>();
    b->onClick = std::move(onClick);
    MakeText(scene, obj, name + "Label", {}, label);
    return b;
}

Slider* MakeSlider(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at,
                   const std::string& label, float min, float max, bool wholeNumbers,
                   std::function<void(float)> onChange) {
    SceneObject* obj = MakeGroup(scene, parent, name, at);
    obj->AddComponent<Image>()->sprite = NamedSprite("slider");
    Slider* s = obj->AddComponent<Slider>();
    s->minValue = min;
    s->maxValue = max;
    s->wholeNumbers = wholeNumbers;
    s->onValueChanged = std::move(onChange);
    MakeText(scene, obj, name + "Label", {-300, 0, 0}, label);
    return s;
}

}  // namespace fs
