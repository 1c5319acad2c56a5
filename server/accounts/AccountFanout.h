#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/AccountMessages.h"

namespace fs::server::accounts {

// A change of one account that its connections on other nodes must hear of: profile entries
// that changed (in the order the store made them), or the end of every session of the account
// that it made (`sessionsEnded`: "signed_out" or "password_changed"). It never holds a password,
// a token or a token's hash.
struct AccountNews {
    std::int64_t account = 0;
    std::vector<protocol::ProfileEntry> changed;
    std::string sessionsEnded;
};

// Carries an account's changes from the node that made them to the other nodes sharing the
// accounts database (server/cluster holds the one made on Redis). A node that hears of a change
// pushes it to its own connections of the account (AccountService::Hear).
class AccountFanout {
  public:
    virtual ~AccountFanout() = default;
    // Sends `news` to the other nodes; any thread, never waits on the network. News that
    // cannot be sent is dropped: the database holds the change, and a node that was cut off
    // catches its connections up when it is reached again (AccountService::CatchUp).
    virtual void Publish(AccountNews news) = 0;
};

}  // namespace fs::server::accounts
