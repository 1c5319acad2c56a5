/*
 * Turns pointer and key events into presses, slider moves, drags and text edits on the scene's
 * widgets. PointerDown finds the object hit and looks up through its parents for widgets that can
 * take the press; PointerMove and PointerUp then work on what it stored. Handlers may change the
 * scene between events, so stored widgets are checked with Owns before they are used again. The
 * text edit has its own state, which outlasts a press and ends by commit or cancel.
 */
#include "platform/sdl/PointerInput.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/PointerEvents.h"
#include "platform/engine/Scene.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"

namespace fs {

namespace {

// Starting at the hit object and going up lets a press on a label reach the button around it. A
// null `o` gives nullptr, and `owner` is written only when something is found.
template <typename T>
T* NearestUp(SceneObject* o, SceneObject** owner) {
    for (; o; o = o->parent()) {
        if (T* t = o->GetComponent<T>()) {
            *owner = o;
            return t;
        }
    }
    return nullptr;
}

PointerDragHandler* DragHandlerUp(SceneObject* o, SceneObject** owner) {
    for (; o; o = o->parent()) {
        for (const auto& c : o->components()) {
            auto* h = dynamic_cast<PointerDragHandler*>(c.get());
            if (!h)
                continue;
            // A switched-off handler is passed over and the search goes on, so one further up may
            // take the drag. A handler that is not a Behaviour has no such state and is taken as
            // it is.
            auto* b = dynamic_cast<Behaviour*>(c.get());
            if (b && !b->isActiveAndEnabled())
                continue;
            *owner = o;
            return h;
        }
    }
    return nullptr;
}

// `target` is compared by address and not dereferenced, so it may point to an object already
// freed.
bool Contains(const SceneObject& o, const SceneObject* target) {
    if (&o == target)
        return true;
    for (int i = 0; i < o.childCount(); ++i) {
        if (Contains(*o.GetChild(i), target))
            return true;
    }
    return false;
}

// Drops the last UTF-8 code point.
void PopCodePoint(std::string& s) {
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        // Continuation bytes have the form 10xxxxxx. For the bytes C3 A9, A9 is removed first,
        // then C3, which is a lead byte and ends the loop.
        if ((c & 0xC0) != 0x80)
            break;
    }
}

}  // namespace

SceneObject* PointerInput::HitNow(Vec3 world) const {
    return HitTest(BuildDrawList(m_scene), world);
}

bool PointerInput::Alive(const SceneObject* object) const {
    if (!object)
        return false;
    for (int i = 0; i < m_scene.rootCount(); ++i) {
        // Only an object found in the tree is dereferenced.
        if (Contains(*m_scene.GetRoot(i), object))
            return !object->IsPendingDestroy();
    }
    return false;
}

// Also covers a component taken off an object that lives on. `component` must not be null, since a
// failed cast would equal it.
template <typename T>
bool PointerInput::Owns(const SceneObject* object, const T* component) const {
    if (!Alive(object))
        return false;
    for (const auto& c : object->components()) {
        if (dynamic_cast<const T*>(c.get()) == component)
            return true;
    }
    return false;
}

void PointerInput::PointerDown(Vec3 world) {
    // A second press without a release in between first closes the old one, so a running drag gets
    // its end.
    if (m_down)
        CancelPointer();
    SceneObject* hit = HitNow(world);
    // When onPress takes the press, every lookup below starts from null and finds nothing; an open
    // edit is still committed.
    if (onPress && onPress(hit))
        hit = nullptr;
    m_down = true;
    m_downAt = world;
    m_dragging = false;

    SceneObject* fieldObject = nullptr;
    InputField* field = NearestUp<InputField>(hit, &fieldObject);
    // Pressing anywhere outside the edited field commits it, while a press on the field itself
    // keeps the edit going.
    if (m_edit.field && field != m_edit.field)
        EndEdit(true);
    if (field && field->interactable && field != m_edit.field) {
        const auto* size = fieldObject->GetComponent<RectSize>();
        BeginEdit(field, BoxOf(*fieldObject, size ? size->width : kDefaultWidgetWidth,
                               size ? size->height : kDefaultWidgetHeight));
        m_editObject = fieldObject;
    }

    m_pressButton = NearestUp<Button>(hit, &m_pressObject);
    m_slider = NearestUp<Slider>(hit, &m_sliderObject);
    if (m_slider && !m_slider->interactable)
        m_slider = nullptr;
    if (m_slider && m_slider->isSwitch()) {
        m_pressButton = nullptr;
        // A switch flips on the press, not the release: from its maximum to its minimum, and from
        // any other value to its maximum.
        m_slider->SetValueFromUser(m_slider->value() == m_slider->maxValue ? m_slider->minValue
                                                                           : m_slider->maxValue);
        m_slider = nullptr;  // a switch does not follow the pointer
        if (onClicked)
            onClicked();
        m_dragHandler = nullptr;
        return;
    }
    // The slider jumps to the pressed point at once and takes the press away from any button or
    // drag handler around it.
    if (m_slider) {
        m_pressButton = nullptr;
        UpdateSlider(world);
    }
    m_dragHandler = m_slider ? nullptr : DragHandlerUp(hit, &m_dragObject);
}

void PointerInput::UpdateSlider(Vec3 world) {
    if (!Owns(m_sliderObject, m_slider)) {
        m_slider = nullptr;
        return;
    }
    const auto* size = m_sliderObject->GetComponent<RectSize>();
    BoxTransform box = BoxOf(*m_sliderObject, size ? size->width : kDefaultWidgetWidth,
                             size ? size->height : kDefaultWidgetHeight);
    std::optional<Vec3> at = box.ToBox(world);
    if (!at)
        return;
    // Box coordinates run from -0.5 to 0.5, so 0.25 becomes 0.75, or 7.5 on a slider from 0 to 10.
    // Clamping holds the end value when the pointer goes past the end.
    float frac = std::fmin(1.0f, std::fmax(0.0f, at->x + 0.5f));
    m_slider->SetValueFromUser(m_slider->minValue +
                               frac * (m_slider->maxValue - m_slider->minValue));
}

void PointerInput::PointerMove(Vec3 world) {
    if (!m_down)
        return;
    if (m_slider) {
        UpdateSlider(world);
        return;
    }
    if (!m_dragHandler)
        return;
    if (!m_dragging) {
        Vec3 d = world - m_downAt;
        // Until the threshold is reached the press can still become a click.
        if (std::sqrt(d.x * d.x + d.y * d.y) < dragThreshold)
            return;
        if (!Owns(m_dragObject, m_dragHandler)) {
            m_dragHandler = nullptr;
            return;
        }
        m_dragging = true;
        m_pressButton = nullptr;  // a drag is not a click
        m_dragHandler->OnBeginDrag(world);
    }
    // Checked again because OnBeginDrag may have removed the object. The move that starts a drag
    // also delivers its first OnDrag.
    if (Owns(m_dragObject, m_dragHandler))
        m_dragHandler->OnDrag(world);
}

void PointerInput::PointerUp(Vec3 world) {
    if (!m_down)
        return;
    m_down = false;
    if (m_dragging) {
        // The handler that began the drag always hears its end, even if it was switched off
        // meanwhile, so a card is never left outside its hand.
        if (Owns(m_dragObject, m_dragHandler))
            m_dragHandler->OnEndDrag(world);
    } else if (m_pressButton && Owns(m_pressObject, m_pressButton)) {
        SceneObject* upObject = nullptr;
        // The release must hit the same button as the press; sliding off before letting go gives
        // up the click.
        Button* up = NearestUp<Button>(HitNow(world), &upObject);
        if (up == m_pressButton && up->Press() && onClicked)
            onClicked();
    }
    m_dragging = false;
    m_dragHandler = nullptr;
    m_dragObject = nullptr;
    m_pressButton = nullptr;
    m_pressObject = nullptr;
    m_slider = nullptr;
    m_sliderObject = nullptr;
}

void PointerInput::CancelPointer() {
    // No current position is passed in, so the drag ends at the point where the press began. No
    // click follows.
    if (m_dragging && Owns(m_dragObject, m_dragHandler))
        m_dragHandler->OnEndDrag(m_downAt);
    m_down = false;
    m_dragging = false;
    m_dragHandler = nullptr;
    m_dragObject = nullptr;
    m_pressButton = nullptr;
    m_pressObject = nullptr;
    m_slider = nullptr;
    m_sliderObject = nullptr;
}

void PointerInput::BeginEdit(InputField* field, const BoxTransform& box) {
    m_edit.field = field;
    // Typing changes this copy; the field gets the text only on commit.
    m_edit.buffer = field->text();
    m_edit.composition.clear();
    if (onTextInput)
        onTextInput(true, box);
}

void PointerInput::EndEdit(bool commit) {
    if (!m_edit.field)
        return;
    auto* field = const_cast<InputField*>(m_edit.field);
    std::string text = std::move(m_edit.buffer);
    // Has to be read before the state is cleared, as it needs m_editObject. The clearing in turn
    // comes before the callbacks, so that they find no edit open.
    bool alive = Owns(m_editObject, field);
    m_edit = {};
    m_editObject = nullptr;
    if (onTextInput)
        onTextInput(false, {});
    if (commit && alive)
        field->EndEditFromUser(std::move(text));
}

void PointerInput::TextInput(const std::string& utf8) {
    if (!m_edit.field)
        return;
    m_edit.composition.clear();
    // The first text typed replaces the whole selection; an empty input leaves it alone.
    if (m_edit.allSelected && !utf8.empty()) {
        m_edit.buffer.clear();
        m_edit.allSelected = false;
    }
    int limit = m_edit.field->characterLimit;
    for (size_t i = 0; i < utf8.size();) {
        // Whole code points only, and only while they fit the limit (counted in bytes, as the
        // field counts it), so the text never ends in a broken character.
        size_t n = 1;
        // The lead byte gives the length: C3 starts two bytes, E2 three, F0 four. The std::min
        // below keeps a sequence cut short at the end of the input from running past it.
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        n = std::min(n, utf8.size() - i);
        // A line break ends the input, so "ab\ncd" adds only "ab".
        if (c == '\n' || c == '\r')
            break;
        // With a limit of 5 and 4 bytes in the buffer, a two-byte character is refused and the
        // rest of the input is dropped with it. A limit of 0 or less means none.
        if (limit > 0 && static_cast<int>(m_edit.buffer.size() + n) > limit)
            break;
        m_edit.buffer.append(utf8, i, n);
        i += n;
    }
}

void PointerInput::TextEditing(const std::string& composition) {
    // Kept apart from the buffer, so unfinished composition is not part of what EndEdit commits.
    if (m_edit.field)
        m_edit.composition = composition;
}

void PointerInput::KeyPressed(Key key) {
    switch (key) {
        case Key::Back:
            // While a field is edited, Back only discards the edit; onBack hears the key when no
            // edit is open.
            if (m_edit.field)
                EndEdit(false);
            else if (onBack)
                onBack();
            break;
        case Key::Enter:
            if (m_edit.field)
                EndEdit(true);
            else if (onEnter)
                onEnter();
            break;
        case Key::Backspace:
            // During a composition the buffer is left alone, so the key does not delete text
            // already entered.
            if (!m_edit.field || !m_edit.composition.empty())
                break;
            if (m_edit.allSelected)
                m_edit.buffer.clear();
            else
                PopCodePoint(m_edit.buffer);
            m_edit.allSelected = false;
            break;
        case Key::SelectAll:
            // An empty buffer has nothing to select.
            if (m_edit.field)
                m_edit.allSelected = !m_edit.buffer.empty();
            break;
    }
}

}  // namespace fs
