/*
 * Runs one account action against the server and turns the outcome into an exit code: 0 for done,
 * 1 for a failure or refusal, 2 for bad usage. Signing up or in opens a connection, sends the
 * password and keeps the token from the reply. Signing out and changing the password first sign in
 * through SignInForCommand, then send their own request on the same client.
 */
#include <cstdio>
#include <string>

#include "app/CliSupport.h"
#include "app/Commands.h"
#include "app/RemoteSignIn.h"
#include "platform/engine/DataDir.h"
#include "platform/net/WebSocketTransport.h"
#include "platform/remote/AccountWait.h"

namespace fs {

namespace p = protocol;

// `foursets account signup|signin|signout|passwd --server URL --account NAME`: the account on
// the server's account service. The password comes from FOURSETS_PASSWORD or a prompt (the new
// one of passwd from FOURSETS_NEW_PASSWORD or a prompt); the session token is kept in the data
// directory, so later commands and the game need no password.
int RunAccount(int argc, char** argv) {
    CLI::App app("Sign up, sign in, sign out or change the password on a foursets-server",
                 "foursets account");
    CommonOptions common;
    common.AddTo(app);
    std::string action;
    std::string url;
    std::string account;
    app.add_option("action", action, "signup, signin, signout or passwd")
        ->required()
        ->check(CLI::IsMember({"signup", "signin", "signout", "passwd"}));
    AddServerOption(app, url);
    std::string caFile;
    AddCaOption(app, caFile);
    app.add_option("--account", account, "Account name")->required();
    // Zero or more means the run ends here, after help (0) or bad arguments (2); -1 lets it go on.
    if (int rc = ParseArguments(app, argc, argv); rc >= 0)
        return rc;
    // An empty address is a usage error, so it returns 2 like a failed parse.
    if (url.empty()) {
        PrintError("--server (or FOURSETS_SERVER) is needed");
        return 2;
    }
    // Has to come before the TokenFile below, which takes its directory from DataDir::Get() when
    // it is built.
    common.Apply();
    LogSetup logs;
    logs.ForCommand(common.log);

    AccountClient client(MakeWebSocketTransport);
    client.SetCaFile(caFile);
    TokenFile tokens(DataDir::Get(), url, account);
    std::string error;
    auto fail = [](const std::string& message) {
        PrintError(message);
        return 1;
    };
    // Handles every reply that is not the one hoped for: a refusal gives its own text, any other
    // type a general message.
    auto refusal = [&](const p::AccountReply& reply) {
        if (const auto* r = std::get_if<p::AccountRefused>(&reply))
            return fail(RefusalText(*r));
        return fail("unexpected answer from the server");
    };

    if (action == "signup" || action == "signin") {
        // Connecting comes before the password prompt, so nobody types a password for a server
        // that cannot be reached.
        if (!OpenAndWait(client, url, error))
            return fail(error);
        auto password = ReadPassword("Password for " + account + ": ");
        if (!password)
            return fail("a password is needed: set FOURSETS_PASSWORD or run on a terminal");
        p::AccountReply reply = action == "signup"
                                    ? AskAndWait(client, p::SignUp{0, account, *password})
                                    : AskAndWait(client, p::SignIn{0, account, *password});
        const auto* in = std::get_if<p::SignedIn>(&reply);
        if (!in)
            return refusal(reply);
        // If the token cannot be stored the command fails, although the server has already
        // accepted the sign-up or sign-in.
        if (!tokens.Save(in->token))
            return fail("the sign-in cannot be kept in " + tokens.path());
        std::printf("%s as %s\n", action == "signup" ? "signed up" : "signed in",
                    in->account.c_str());
        return 0;
    }

    if (!SignInForCommand(client, url, account, error))
        return fail(error);
    if (action == "signout") {
        p::AccountReply reply = AskAndWait(client, p::SignOut{});
        // The local token is removed before the reply is looked at, so it goes even when the
        // server refuses the sign-out.
        tokens.Remove();
        if (!std::holds_alternative<p::SignedOut>(reply))
            return refusal(reply);
        std::printf("signed out %s on every device\n", account.c_str());
        return 0;
    }
    // Both passwords are read before either is checked, so one message covers whichever is missing
    // and nothing has been sent by then.
    auto oldPassword = ReadPassword("Current password: ");
    auto newPassword = ReadPassword("New password: ", "FOURSETS_NEW_PASSWORD");
    if (!oldPassword || !newPassword)
        return fail("passwords are needed: set FOURSETS_PASSWORD and FOURSETS_NEW_PASSWORD");
    p::AccountReply reply = AskAndWait(client, p::ChangePassword{0, *oldPassword, *newPassword});
    // A successful change is answered with SignedIn, as a sign-in is, and its token goes to the
    // same token file.
    const auto* in = std::get_if<p::SignedIn>(&reply);
    if (!in)
        return refusal(reply);
    tokens.Save(in->token);
    std::printf("password changed; other devices are signed out\n");
    return 0;
}

}  // namespace fs
