/*
 * Runs the account sign-in form and the "Sign out" button in Settings. ShowIfSignedOut builds the
 * panel, Submit sends the typed name and password to the remote account, and the answer either
 * puts a sentence in the message line or closes the form and lets GameService authenticate.
 * m_panel tells whether the form is up, and m_busy holds back further presses while an answer is
 * awaited. The widget pointers belong to the panel and are cleared with it in Close.
 */
#include "app/LoginForm.h"

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Widgets.h"
#include "platform/remote/AccountWait.h"
#include "profile/GameService.h"
#include "screens/MenuPanels.h"
#include "screens/TableLayout.h"
#include "screens/UIManager.h"
#include "screens/Widgets.h"

namespace fs {

namespace p = protocol;

namespace {

InputField* MakeField(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at,
                      const std::string& label) {
    MakeText(scene, parent, name + "Label", {at.x - 420, at.y, 0}, label);
    SceneObject* field = MakeGroup(scene, parent, name, at);
    field->AddComponent<Image>()->sprite = NamedSprite("input");
    SetSize(field, 600, 90);
    return field->AddComponent<InputField>();
}

// Chooses the player's sentence by refusal code; the address appears only when no server answered.
std::string Sentence(const p::AccountRefused& refused, const std::string& url) {
    if (refused.code == p::acc::kNameTaken)
        return "That account name is taken.";
    if (refused.code == p::acc::kWrongPassword)
        return "Wrong account name or password.";
    if (refused.code == kAccountOffline)
        return "No server at " + url + ".";
    if (refused.code == kAccountInsecure)
        return "The server is not on this machine and the connection is not secure: the "
               "password was not sent.";
    if (refused.code == p::acc::kBadName)
        return "An account name has 3 to 32 letters, digits, '_', '-' or '.'.";
    if (refused.code == p::acc::kBadPassword)
        return "A password has 8 to 128 characters.";
    if (refused.code == p::acc::kTooManyAttempts) {
        // The cast drops the fraction, so whole minutes stay exact: 120 seconds gives 2.999 and
        // then 2. A wait of 30 seconds ends at one or less and reads "a minute".
        const long long minutes = static_cast<long long>(refused.retryAfter / 60 + 0.999);
        return "Too many wrong passwords. Try again in " +
               (minutes <= 1 ? std::string("a minute") : std::to_string(minutes) + " minutes") +
               ".";
    }
    if (refused.code == p::acc::kAccountsOff)
        return "This server keeps no accounts; play offline instead.";
    if (refused.code == p::acc::kBadToken)
        return "Your sign-in has ended; sign in again.";
    if (refused.code == p::acc::kBusy)
        return "The server is busy; try again in a moment.";
    // This device's own refusals say what to do; anything else from the server is its own
    // trouble, not the player's.
    if (refused.code == kAccountOther)
        return RefusalText(refused);
    return "The server could not sign you in; try again later.";
}

}  // namespace

LoginForm::LoginForm(Scene& scene, RemoteAccount& remote) : m_scene(scene), m_remote(remote) {}

void LoginForm::ShowIfSignedOut() {
    // A second call while the form is up does nothing, so panels cannot pile up.
    if (m_panel || m_remote.games().IsAuthenticated())
        return;
    // Opaque, so that it reads over any screen (Sign out leaves Settings under it).
    m_panel = &MakeBox(m_scene, nullptr, "LoginForm", {}, layout::kWidth, layout::kHeight,
                       {0.05f, 0.1f, 0.18f, 1})
                   ->object();
    MakeText(m_scene, m_panel, "Title", {0, 300, 0}, "Sign in to " + m_remote.url());
    m_account = MakeField(m_scene, m_panel, "AccountInput", {100, 170, 0}, "Account");
    m_account->characterLimit = 32;
    // Fills in the name the remote account already holds, leaving only the password to type.
    m_account->SetTextWithoutNotify(m_remote.account());
    m_password = MakeField(m_scene, m_panel, "PasswordInput", {100, 40, 0}, "Password");
    m_password->characterLimit = 128;
    m_password->secret = true;
    MakeButton(m_scene, m_panel, "SignInButton", {-220, -100, 0}, "Sign in",
               [this] { Submit(false); });
    MakeButton(m_scene, m_panel, "SignUpButton", {220, -100, 0}, "Sign up",
               [this] { Submit(true); });
    if (onPlayOffline)
        MakeButton(m_scene, m_panel, "PlayOfflineButton", {0, -360, 0}, "Play offline",
                   [this] { PlayOffline(); });
    m_message = MakeText(m_scene, m_panel, "Message", {0, -230, 0});
    m_overlay.Open(m_panel);
}

void LoginForm::PlayOffline() {
    // Leaving is held back while a request is pending, because its answer would still close the
    // form and authenticate.
    if (m_busy || !onPlayOffline)
        return;
    Close();
    onPlayOffline();
}

// The text is also kept outside the widget, so message() can still be read after the panel is
// destroyed.
void LoginForm::Say(const std::string& message) {
    m_messageText = message;
    if (m_message)
        m_message->text = message;
}

void LoginForm::Submit(bool signUp) {
    if (!m_panel || m_busy)
        return;
    // Both are copied out of the fields, since Close wipes the password field and drops the
    // pointers.
    const std::string account = m_account->text();
    const std::string password = m_password->text();
    if (account.empty() || password.empty())
        return Say("Type an account name and a password.");
    // The flag and the waiting text are set before the request goes out. Set afterwards, they
    // would overwrite an answer that came within the call and leave the form busy.
    m_busy = true;
    Say(signUp ? "Signing up..." : "Signing in...");
    // The callback captures this, so the form must outlive the request.
    m_remote.SignInWithPassword(signUp, account, password,
                                [this](const std::optional<p::AccountRefused>& refused) {
                                    // Cleared on either outcome, so the player can try again after
                                    // a refusal.
                                    m_busy = false;
                                    if (refused)
                                        return Say(Sentence(*refused, m_remote.url()));
                                    Close();
                                    if (GameService::m_instance)
                                        GameService::m_instance->Authenticate();
                                });
}

void LoginForm::Tick() {
    UIManager* ui = UIManager::m_instance;
    SceneObject* settings = ui ? ui->RootOf<SettingsScreen>() : nullptr;
    if (!settings)
        return;
    // Looked up by name on every call instead of being kept as a pointer: a rebuilt screen has no
    // such button and gets a new one, while an existing one is not added twice.
    SceneObject* button = settings->Find("SignOutButton");
    const bool signedIn = m_remote.games().IsAuthenticated();
    if (signedIn && !button)
        MakeButton(m_scene, settings, "SignOutButton", {-600, -420, 0}, "Sign out",
                   [this] { SignOut(); });
    else if (!signedIn && button)
        m_scene.Destroy(button);
}

void LoginForm::SignOut() {
    // This has to come first, as ShowIfSignedOut returns at once while the games still count as
    // authenticated.
    m_remote.SignOut();
    ShowIfSignedOut();
}

// Can be called with no form up, as each pointer is tested before use. The password is wiped while
// its field still exists, and clearing m_panel is what allows the form to be shown again.
void LoginForm::Close() {
    if (m_password)
        m_password->SetTextWithoutNotify("");
    m_overlay.Close();
    if (m_panel)
        m_scene.Destroy(m_panel);
    m_panel = nullptr;
    m_account = m_password = nullptr;
    m_message = nullptr;
}

}  // namespace fs
