#pragma once

#include <functional>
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

namespace fs {

// A button: pressed by the window's input (Press) when interactable and on an active object.
class Button : public Cloneable<Button> {
  public:
    bool interactable = true;
    std::function<void()> onClick;

    // What a click does: nothing unless interactable and shown.
    bool Press();
};

}  // namespace fs

namespace fs {

// A slider. The window's input moves it with SetValueFromUser, which fires onValueChanged;
// setting it from code (SetValueWithoutNotify) never does.
class Slider : public Cloneable<Slider> {
  public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    bool interactable = true;
    std::function<void(float)> onValueChanged;

    float value() const { return m_value; }
    // A whole-number slider of one step is an on/off switch: a click turns it over.
    bool isSwitch() const { return wholeNumbers && maxValue - minValue == 1; }
    void SetValueWithoutNotify(float v) { m_value = Clamp(v); }
    // What a drag of the handle does: clamps, stores and fires the handler when it changed.
    void SetValueFromUser(float v);

  private:
    float Clamp(float v) const;
    float m_value = 0;
};

// A single-line text field. The window's input edits it and ends the edit with EndEditFromUser,
// which fires onEndEdit; setting the text from code (SetTextWithoutNotify) never does.
class InputField : public Cloneable<InputField> {
  public:
    bool interactable = true;
    int characterLimit = 0;  // 0: none
    bool secret = false;     // shown as one '*' a character (passwords)
    std::function<void(const std::string&)> onEndEdit;

    const std::string& text() const { return m_text; }
    void SetTextWithoutNotify(std::string t) { m_text = std::move(t); }
    void EndEditFromUser(std::string t);

  private:
    std::string m_text;
};

}  // namespace fs
