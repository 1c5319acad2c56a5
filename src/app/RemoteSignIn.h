#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "platform/remote/AccountClient.h"
#include "platform/remote/RemoteAccount.h"

namespace fs {

// --server URL (default: $FOURSETS_SERVER): the foursets-server whose account service keeps the
// profile; empty: the local account of this machine.
void AddServerOption(
    CLI::App& app, std::string& url,
    const std::string& help =
        "foursets-server keeping the account (ws://HOST:PORT); default $FOURSETS_SERVER");

// A password from $FOURSETS_PASSWORD (or `variable`), else asked for on the terminal without
// echo; nullopt when there is neither.
std::optional<std::string> ReadPassword(const std::string& prompt,
                                        const char* variable = "FOURSETS_PASSWORD");

// Connects `client` to `url` and signs in to `account`: with the token this device keeps, or
// else with the password (from the environment or a prompt), keeping the new token. False, with
// `error` for a person, when that does not work.
bool SignInForCommand(AccountClient& client, const std::string& url, const std::string& account,
                      std::string& error);

class GameSession;

// The account `account` on `url` as the profile of `session`'s game (called before Load): its
// store and game services, connected with the token this device keeps and kept connected
// (RemoteAccount::Tick). Without a kept token the game stays on the login panel; the message
// says how to sign in.
// A wss:// server's certificate is checked against `caFile` (empty: the system's authorities).
std::unique_ptr<RemoteAccount> UseServerAccount(GameSession& session, const std::string& url,
                                                const std::string& account,
                                                const std::string& caFile = std::string());

}  // namespace fs
