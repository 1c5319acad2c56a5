#pragma once

#include <optional>
#include <string>

#include "platform/remote/AccountClient.h"

namespace fs {

// Blocking use of an AccountClient, for tools that have no frame loop: each call polls the
// client until its answer has come or `seconds` have passed.

// Connects; false, with `why`, when the server cannot be reached.
bool OpenAndWait(AccountClient& client, const std::string& url, std::string& why,
                 double seconds = 10);
// Sends `request` and returns its answer (a refusal "offline" when none came in time).
protocol::AccountReply AskAndWait(AccountClient& client, protocol::AccountRequest request,
                                  double seconds = 30);
// Runs the client for `seconds` (pushed messages reach their handler).
void PollFor(AccountClient& client, double seconds);
// Runs the client until `done` holds; false when `seconds` pass first.
bool PollUntil(AccountClient& client, const std::function<bool()>& done, double seconds);

// The message for a person of a refusal code ("that account name is taken", ...).
std::string RefusalText(const protocol::AccountRefused& refused);

// The session token a device keeps for an account on one server, in the data directory, so
// the player is not asked for the password again. The file is readable by its owner only.
class TokenFile {
  public:
    TokenFile(const std::string& dataDir, const std::string& url, const std::string& account);
    std::optional<std::string> Load() const;
    bool Save(const std::string& token) const;
    void Remove() const;
    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};

}  // namespace fs
