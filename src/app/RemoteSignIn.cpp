/*
 * Signs a command or a running game in to an account on a remote server. SignInForCommand blocks
 * through each step, trying the kept token before a password, and stores the token it is given.
 * UseServerAccount never asks for a password: it relies on a token kept earlier and leaves the
 * connection to run with the scene's task queue. Both look the token up by data directory, server
 * address and account, so the same address text has to be used each time.
 */
#include "app/RemoteSignIn.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/CliSupport.h"
#include "app/GameSession.h"
#include "platform/engine/DataDir.h"
#include "platform/remote/AccountWait.h"

namespace fs {

namespace p = protocol;

void AddServerOption(CLI::App& app, std::string& url, const std::string& help) {
    // Assigned before the option is added, so that the help shows it as the default and an
    // explicit --server still overrides it.
    if (const char* env = std::getenv("FOURSETS_SERVER"))
        url = env;
    app.add_option("--server", url, help)->capture_default_str();
}

std::optional<std::string> ReadPassword(const std::string& prompt, const char* variable) {
    // A variable that is set but empty counts as an empty password and brings up no prompt.
    if (const char* env = std::getenv(variable))
        return std::string(env);
    // Opening the terminal device itself keeps the prompt working when standard input or output is
    // redirected.
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        return std::nullopt;
    std::fprintf(tty, "%s", prompt.c_str());
    std::fflush(tty);
    termios old{};
    // The old mode is put back only if it could be read; otherwise the terminal is left untouched
    // and the typing stays visible.
    bool restore = tcgetattr(fileno(tty), &old) == 0;
    if (restore) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also drops whatever was typed before the prompt.
        tcsetattr(fileno(tty), TCSAFLUSH, &quiet);
    }
    // Holds 255 characters with the line end included; the rest of a longer line is not read.
    char buf[256] = {};
    bool got = std::fgets(buf, sizeof buf, tty) != nullptr;
    if (restore)
        tcsetattr(fileno(tty), TCSAFLUSH, &old);
    // The user's Enter was not echoed, so the cursor is moved to the next line here.
    std::fprintf(tty, "\n");
    std::fclose(tty);
    if (!got)
        return std::nullopt;
    std::string password(buf);
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r'))
        password.pop_back();
    return password;
}

bool SignInForCommand(AccountClient& client, const std::string& url, const std::string& account,
                      std::string& error) {
    if (!OpenAndWait(client, url, error))
        return false;
    TokenFile tokens(DataDir::Get(), url, account);
    if (auto token = tokens.Load()) {
        p::AccountReply reply = AskAndWait(client, p::Resume{0, *token});
        if (const auto* in = std::get_if<p::SignedIn>(&reply)) {
            // A token that signs in to a different account is not accepted, unless the caller
            // named no account.
            if (in->account == account || account.empty())
                return true;
        }
        // Any refusal other than a bad token ends the attempt and keeps the token, as it may still
        // work later. A bad token, or one for another account, is removed and the password is
        // tried.
        if (const auto* refused = std::get_if<p::AccountRefused>(&reply);
            refused && refused->code != p::acc::kBadToken) {
            error = RefusalText(*refused);
            return false;
        }
        tokens.Remove();
    }
    auto password = ReadPassword("Password for " + account + ": ");
    if (!password) {
        error = "a password is needed: set FOURSETS_PASSWORD or run on a terminal";
        return false;
    }
    p::AccountReply reply = AskAndWait(client, p::SignIn{0, account, *password});
    if (const auto* in = std::get_if<p::SignedIn>(&reply)) {
        tokens.Save(in->token);
        return true;
    }
    error = RefusalText(std::get<p::AccountRefused>(reply));
    return false;
}

std::unique_ptr<RemoteAccount> UseServerAccount(GameSession& session, const std::string& url,
                                                const std::string& account,
                                                const std::string& caFile) {
    Scene& scene = session.scene();
    auto remote = std::make_unique<RemoteAccount>(
        DataDir::Get(), url, account,
        [&scene](std::function<void()> task) { scene.Post(std::move(task)); });
    // The object stays at this address when the unique_ptr is returned, so the callbacks can hold
    // it. The caller has to keep the account alive as long as the scene may run a posted Poll or
    // the session uses its store.
    RemoteAccount* r = remote.get();
    r->client().SetCaFile(caFile);
    // The wake callback only posts, so Poll runs from the scene's queue and not inside the
    // callback.
    r->client().SetWake([&scene, r] { scene.Post([r] { r->client().Poll(); }); });
    TokenFile tokens(DataDir::Get(), url, account);
    // A missing token only prints the advice; the store is still handed to the session.
    if (!tokens.Load()) {
        PrintError("not signed in to " + account + " on " + url +
                   ": run 'foursets account signin --server " + url + " --account " + account +
                   "' first");
    }
    r->StayConnected(std::move(tokens));
    session.UseStore(r->store());
    return remote;
}

}  // namespace fs
