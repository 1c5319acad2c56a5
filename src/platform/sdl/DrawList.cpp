/*
 * Flattens the scene tree into a list of items in painting order, and finds the object under a
 * point by reading that list backwards, so what is painted on top gets the pointer first. On the
 * way down the walk passes on the combined alpha and whether input is allowed. The items hold
 * plain pointers into the scene, so a list must not outlive the objects it was built from.
 */
#include "platform/sdl/DrawList.h"

#include <cmath>

#include "platform/engine/PointerEvents.h"
#include "platform/engine/Scene.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "platform/sdl/Fnv.h"

namespace fs {

std::optional<Vec3> BoxTransform::ToBox(Vec3 world) const {
    // Solves d = u * ax + v * ay by Cramer's rule. With ax = (2, 0), ay = (0, 4) and d = (1, 1),
    // det is 8, u is 0.5 and v is 0.25. A card turned edge-on has a det near 0, and the test
    // avoids dividing by it.
    float det = ax.x * ay.y - ax.y * ay.x;
    if (std::fabs(det) < 1e-6f)
        return std::nullopt;
    Vec3 d = world - origin;
    float u = (d.x * ay.y - d.y * ay.x) / det;
    float v = (ax.x * d.y - ax.y * d.x) / det;
    return Vec3{u, v, 0};
}

BoxTransform BoxOf(const SceneObject& object, float w, float h) {
    Quat r = object.rotation();
    Vec3 s = object.lossyScale();
    BoxTransform b;
    b.origin = object.position();
    b.ax = r.Rotate({w * s.x, 0, 0});
    b.ay = r.Rotate({0, h * s.y, 0});
    // Dropping z projects the turned box flat onto the screen plane.
    b.origin.z = b.ax.z = b.ay.z = 0;
    return b;
}

// Anything new that drawing reads has to be added here, or a change to it leaves the signature
// equal. The sprite counts by address, not by its pixels; hitTarget is left out because it changes
// no pixel.
std::uint64_t DrawSignature(const DrawItem& i) {
    Fnv f;
    f.Add(i.object);
    f.Add(i.box.origin);
    f.Add(i.box.ax);
    f.Add(i.box.ay);
    f.Add(i.width);
    f.Add(i.height);
    f.Add(i.sized);
    f.Add(i.alpha);
    if (i.image) {
        f.Add(i.image->sprite.get());
        f.Add(i.image->color);
        f.Add(i.image->fillAmount);
    }
    if (i.imageStyle)
        f.Add(i.imageStyle->fillMethod);
    if (i.text) {
        f.Add(i.text->text);
        f.Add(i.text->color);
    }
    if (i.textStyle) {
        f.Add(i.textStyle->fontSize);
        f.Add(i.textStyle->align);
        f.Add(i.textStyle->bold);
    }
    if (i.slider) {
        f.Add(i.slider->value());
        f.Add(i.slider->interactable);
    }
    if (i.inputField) {
        f.Add(i.inputField->text());
        f.Add(i.inputField->secret);
    }
    return f.h;
}

namespace {

bool HasDragHandler(const SceneObject& o) {
    for (const auto& c : o.components()) {
        if (dynamic_cast<const PointerDragHandler*>(c.get()))
            return true;
    }
    return false;
}

void Walk(SceneObject& o, float alpha, bool interactive, std::vector<DrawItem>& out) {
    // Leaves out the children as well.
    if (!o.activeSelf() || o.IsPendingDestroy())
        return;
    if (const auto* g = o.GetComponent<CanvasGroup>()) {
        // Nested groups multiply, so 0.5 inside 0.5 gives 0.25. Once a group has switched input
        // off, no group below can switch it on again.
        alpha *= g->alpha;
        interactive = interactive && g->interactable;
    }
    // A button that cannot be pressed now shows so, with its label.
    if (const auto* b = o.GetComponent<Button>(); b && !b->interactable)
        alpha *= 0.5f;
    DrawItem item;
    item.object = &o;
    item.alpha = alpha;
    if (const auto* img = o.GetComponent<Image>(); img && img->enabled)
        item.image = img;
    if (const auto* txt = o.GetComponent<Text>(); txt && txt->enabled)
        item.text = txt;
    item.imageStyle = o.GetComponent<ImageStyle>();
    item.textStyle = o.GetComponent<TextStyle>();
    item.slider = o.GetComponent<Slider>();
    item.inputField = o.GetComponent<InputField>();
    // A button counts even when it cannot be pressed, so it still keeps the pointer from what lies
    // beneath it.
    bool handler = o.GetComponent<Button>() || item.slider || item.inputField || HasDragHandler(o);
    // An image without an ImageStyle takes the pointer; a plain text does not.
    bool raycastImage = item.image && (!item.imageStyle || item.imageStyle->raycastTarget);
    item.hitTarget = interactive && (raycastImage || handler);

    // An object that shows nothing and takes no input gets no item, but its children are still
    // walked.
    if (item.image || item.text || item.slider || item.inputField || item.hitTarget) {
        const auto* size = o.GetComponent<RectSize>();
        item.sized = size != nullptr;
        item.width = size ? size->width : kDefaultWidgetWidth;
        item.height = size ? size->height : kDefaultWidgetHeight;
        item.box = BoxOf(o, item.width, item.height);
        out.push_back(item);
    }
    for (int i = 0; i < o.childCount(); ++i)
        Walk(*o.GetChild(i), alpha, interactive, out);
}

}  // namespace

std::vector<DrawItem> BuildDrawList(const Scene& scene) {
    std::vector<DrawItem> out;
    for (int i = 0; i < scene.rootCount(); ++i)
        Walk(*scene.GetRoot(i), 1, true, out);
    return out;
}

SceneObject* HitTest(const std::vector<DrawItem>& items, Vec3 world) {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!it->hitTarget)
            continue;
        std::optional<Vec3> b = it->box.ToBox(world);
        if (b && std::fabs(b->x) <= 0.5f && std::fabs(b->y) <= 0.5f)
            return it->object;
    }
    return nullptr;
}

}  // namespace fs
