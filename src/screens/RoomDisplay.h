#pragma once

#include <string>

#include "platform/engine/Component.h"

namespace fs {

class Button;
class InputField;
class Text;

// One row of the custom-room list: the room's name and fee, a password field for a room with a
// password, and the join button. The password itself is never known here: the row only knows
// that the room has one, and the server checks what the player types.
class RoomDisplay : public Behaviour {
  public:
    Text* m_roomNameText = nullptr;
    InputField* m_passwordInputFiled = nullptr;
    Text* m_entranceFeeText = nullptr;
    Button* m_joinRoomButton = nullptr;
    std::string m_roomName;
    bool m_hasPassword = false;
    std::string m_entranceFee;

    static constexpr size_t kShownNameLength = 15;

    // Shows the name (its first 15 characters) and the fee; a room with a password shows its
    // field and keeps join disabled until something is typed.
    void SetValues(const std::string& roomName, bool hasPassword, const std::string& entranceFee);
    void PasswordInputFiledOnValueChanged();
    void JoinRoomButton();
    const std::string& GetRoomName() const { return m_roomName; }
};

}  // namespace fs
