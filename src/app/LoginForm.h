#pragma once

#include <functional>
#include <string>

#include "app/OwnedOverlay.h"
#include "platform/remote/RemoteAccount.h"

namespace fs {

class InputField;
class Scene;
class SceneObject;
class Text;

// The sign-in form over the login panel of a game on a server's accounts: account name and
// password (shown masked), "Sign in", "Sign up", and a line that says what went wrong (a taken
// name, a wrong password, no server). On success the token is kept, so the player stays signed
// in on the next launch, and the game goes on to open the profile. With somewhere to go for it,
// "Play offline" leaves the server's account for the local account of this machine.
class LoginForm {
  public:
    LoginForm(Scene& scene, RemoteAccount& remote);

    // What "Play offline" does; the button is there when this is set before the form shows. It
    // runs inside the frame of the press; the form closes first.
    std::function<void()> onPlayOffline;

    // Shows the form when the player is not signed in; call once the scene has loaded.
    void ShowIfSignedOut();
    bool shown() const { return m_panel != nullptr; }
    const std::string& message() const { return m_messageText; }
    InputField* accountField() { return m_account; }
    InputField* passwordField() { return m_password; }
    // What the two buttons do.
    void Submit(bool signUp);
    // Keeps a "Sign out" button in the Settings screen while the player is signed in (the
    // screen is built again at every reload); call every frame. The button signs the player out
    // and shows the form.
    void Tick();
    void SignOut();
    void PlayOffline();

  private:
    void Say(const std::string& message);
    void Close();

    Scene& m_scene;
    RemoteAccount& m_remote;
    SceneObject* m_panel = nullptr;
    InputField* m_account = nullptr;
    InputField* m_password = nullptr;
    Text* m_message = nullptr;
    std::string m_messageText;
    bool m_busy = false;
    // Escape leaves the form up: it is the way into the account.
    OwnedOverlay m_overlay{"LoginForm", nullptr};
};

}  // namespace fs
