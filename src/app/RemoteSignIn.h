#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "platform/remote/AccountClient.h"

namespace fs {

// --server URL (default: $FOURSETS_SERVER): the foursets-server whose account service keeps the
// profile; empty: the local account of this machine.
void AddServerOption(CLI::App& app, std::string& url);

// A password from $FOURSETS_PASSWORD (or `variable`), else asked for on the terminal without
// echo; nullopt when there is neither.
std::optional<std::string> ReadPassword(const std::string& prompt,
                                        const char* variable = "FOURSETS_PASSWORD");

// Connects `client` to `url` and signs in to `account`: with the token this device keeps, or
// else with the password (from the environment or a prompt), keeping the new token. False, with
// `error` for a person, when that does not work.
bool SignInForCommand(AccountClient& client, const std::string& url, const std::string& account,
                      std::string& error);

}  // namespace fs
