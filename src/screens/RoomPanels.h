#pragma once

#include <string>
#include <vector>

#include "platform/services/Multiplayer.h"
#include "screens/UiPanel.h"

namespace fs {

class InputField;
class SceneObject;
class Text;

// "Connecting...": the game server is being reached (a random match, the custom rooms) or a
// room is being created or joined. It remembers the screen it was opened from, where a failed
// request goes back to. Escape cancels, as its button does.
class ConnectingScreen : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "ConnectingPanel"; }
    SceneObject* Build(Scene& scene, SceneObject* parent) override;
    void Back() override;

    // Says which server is being reached ("" for none known) and that `from` (nullptr: the
    // main menu) is where a failure goes back to.
    void Open(const std::string& serverUrl, Panel* from);
    Panel* from() const { return m_from; }
    const std::string& text() const;

    // A random-match wait or a custom-room wait is under way (cleared when cancelled).
    bool m_connectingMultiplayer = false;
    bool m_connectingCustom = false;

  private:
    Text* m_connectingText = nullptr;
    Panel* m_from = nullptr;
};

// "You are offline": the server could not be reached, which one and why. Escape goes back to
// the menu.
class OfflineScreen : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "YouAreOfflinePanel"; }
    SceneObject* Build(Scene& scene, SceneObject* parent) override;
    void Back() override;

    // The server at `serverUrl` ("" when none is known) and the last failure it gave.
    void Open(const std::string& serverUrl, const std::string& why);
    const std::string& text() const;

  private:
    Text* m_offlineText = nullptr;
};

// The custom rooms: the list with its search and refresh, each row with its password and
// join, and the way to the create form. Escape goes back to the menu.
class CustomRoomScreen : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "CustomRoomPanel"; }
    SceneObject* Build(Scene& scene, SceneObject* parent) override;
    void Back() override;

    // Replaces the list by `rooms` (one row each, in the order given), filtered by the search.
    void SetRooms(const std::vector<RoomListEntry>& rooms);
    // Empties the list and asks the server again for the rooms matching the search text.
    void Refresh();
    // Shows the rows whose shown name contains the search text, ignoring case; every row for
    // an empty search.
    void Filter();
    // Empties the list (the screen is left).
    void Clear();
    void SetMessage(const std::string& message);

    const std::vector<RoomListEntry>& rooms() const { return m_rooms; }
    SceneObject* rows() const { return m_rows; }
    InputField* search() const { return m_search; }
    const std::string& message() const;

  private:
    SceneObject* m_rows = nullptr;  // one child per room
    InputField* m_search = nullptr;
    Text* m_message = nullptr;
    std::vector<RoomListEntry> m_rooms;
};

// The form of a new custom room: name, password and fee, then create. Escape goes back to the
// list.
class CreateRoomScreen : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "CreateRoomPanel"; }
    SceneObject* Build(Scene& scene, SceneObject* parent) override;
    void Back() override;

    // Checks the form and asks for the room: a fee below the random match's becomes that fee,
    // a name without letters is refused with a message, and a player without the fee gets the
    // not-enough-coins screen. The name gets digits and "#" that keep it apart from others.
    void Create();
    void SetMessage(const std::string& message);

    InputField* nameField() const { return m_name; }
    InputField* passwordField() const { return m_password; }
    InputField* feeField() const { return m_fee; }
    const std::string& message() const;

  private:
    InputField* m_name = nullptr;
    InputField* m_password = nullptr;
    InputField* m_fee = nullptr;
    Text* m_message = nullptr;
};

// An invitation into a room: its name and fee, join or not now. Escape says "Not now".
class InviteScreen : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "RoomInvitePanel"; }
    SceneObject* Build(Scene& scene, SceneObject* parent) override;
    void Back() override;

    void SetInvite(const std::string& entranceFee, const std::string& roomName);
    // Joins the invited room, or the not-enough-coins screen when the fee is not covered.
    void Accept();

  private:
    Text* m_roomNameText = nullptr;
    Text* m_feeText = nullptr;
    std::string m_room;
    std::string m_fee;
};

}  // namespace fs
