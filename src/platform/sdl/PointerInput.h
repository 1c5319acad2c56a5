#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/engine/Math.h"
#include "platform/sdl/DrawList.h"
#include "platform/sdl/SceneRenderer.h"

namespace fs {

class Scene;
class SceneObject;
class Button;
class PointerDragHandler;

// Turns pointer and keyboard input into the engine's widget events. Each pointer event finds
// the topmost hit target under the pointer (a later-drawn object hides an earlier one) and then
// the nearest object, itself or an ancestor, that answers the event:
// - a click (down and up on the same button, without a drag) presses the Button; a button that
//   is not interactable does nothing;
// - down on a Slider moves it to the pointer and it follows the pointer until released;
// - moving past the drag threshold sends OnBeginDrag and OnDrag, every further move OnDrag and
//   the release OnEndDrag, to the PointerDragHandler where the pointer went down;
// - down on an InputField starts editing it (typed text and IME composition), down elsewhere or
//   Enter ends the edit and fires onEndEdit, Escape cancels it and leaves the text as it was;
//   SelectAll (Ctrl+A) selects the whole text, which the next typing or Backspace replaces.
// Positions are in world units (origin at the screen centre, y up).
class PointerInput {
  public:
    enum class Key { Back, Enter, Backspace, SelectAll };

    explicit PointerInput(Scene& scene) : m_scene(scene) {}

    void PointerDown(Vec3 world);
    void PointerMove(Vec3 world);
    void PointerUp(Vec3 world);
    // Ends a drag and releases a slider without a click (the window lost the pointer).
    void CancelPointer();

    // Text typed while a field is being edited (ignored otherwise).
    void TextInput(const std::string& utf8);
    // The IME's composition in progress (shown after the text, not yet part of it).
    void TextEditing(const std::string& composition);
    void KeyPressed(Key key);

    // The field being edited and what it shows, or nullptr.
    const EditState* editing() const { return m_edit.field ? &m_edit : nullptr; }
    bool dragging() const { return m_dragging; }

    // Escape or the back key while nothing is being edited.
    std::function<void()> onBack;
    // Enter while nothing is being edited.
    std::function<void()> onEnter;
    // The pointer went down on `target` (nullptr: nothing that takes input), before anything
    // under it sees the press; true takes the press from it.
    std::function<bool(SceneObject* target)> onPress;
    // A click pressed a button or turned a switch over (after its handler ran).
    std::function<void()> onClicked;
    // Editing started (with the field's box, for the IME's candidate window) or ended.
    std::function<void(bool editing, const BoxTransform& box)> onTextInput;
    // How far the pointer must move before a press becomes a drag, in world units.
    float dragThreshold = 10;

  private:
    SceneObject* HitNow(Vec3 world) const;
    bool Alive(const SceneObject* object) const;
    template <typename T>
    bool Owns(const SceneObject* object, const T* component) const;
    void BeginEdit(InputField* field, const BoxTransform& box);
    void EndEdit(bool commit);
    void UpdateSlider(Vec3 world);

    Scene& m_scene;
    bool m_down = false;
    Vec3 m_downAt{};
    SceneObject* m_pressObject = nullptr;  // the button where the pointer went down
    Button* m_pressButton = nullptr;
    SceneObject* m_dragObject = nullptr;
    PointerDragHandler* m_dragHandler = nullptr;
    bool m_dragging = false;
    SceneObject* m_sliderObject = nullptr;
    Slider* m_slider = nullptr;
    SceneObject* m_editObject = nullptr;
    EditState m_edit;
};

}  // namespace fs
