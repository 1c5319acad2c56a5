/*
 * Turns user input into widget changes and handler calls; nothing happens while interactable is
 * off.
 */
#include "platform/engine/Widgets.h"

#include "platform/engine/SceneObject.h"

namespace fs {

bool Button::Press() {
    if (!interactable || !IsAttached() || !object().activeInHierarchy() || !onClick)
        return false;
    onClick();
    return true;
}

}  // namespace fs

#include <algorithm>
#include <cmath>

namespace fs {

float Slider::Clamp(float v) const {
    v = std::clamp(v, minValue, maxValue);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValueFromUser(float v) {
    if (!interactable)
        return;
    float next = Clamp(v);
    // Compared after clamping, so dragging further past an end does not fire again.
    if (next == m_value)
        return;
    m_value = next;
    if (onValueChanged)
        onValueChanged(m_value);
}

void InputField::EndEditFromUser(std::string t) {
    if (!interactable)
        return;
    if (characterLimit > 0 && static_cast<int>(t.size()) > characterLimit) {
        // Cut at the limit without splitting a multi-byte character.
        size_t cut = static_cast<size_t>(characterLimit);
        // The limit counts bytes: with limit 4, "abcé" has a continuation byte at index 4, so the
        // cut moves back to 3 and leaves "abc".
        while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80)
            --cut;
        t.resize(cut);
    }
    m_text = std::move(t);
    if (onEndEdit)
        onEndEdit(m_text);
}

}  // namespace fs
