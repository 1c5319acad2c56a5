/*
 * Holds what the stores share whatever database is behind them: the day ranges of leaderboard
 * scopes, the stored form of token hashes and profile values, and the first profile of an account.
 * It also picks the store, as the form of the location string alone decides between PostgreSQL and
 * SQLite, and hides passwords in a location before it is shown.
 */
#include "server/accounts/AccountStore.h"

#include <sodium.h>

#include <cassert>
#include <climits>
#include <regex>

#include "server/accounts/PostgresAccountStore.h"
#include "server/accounts/SqliteAccountStore.h"

namespace fs::server::accounts {

namespace p = protocol;

std::pair<std::int64_t, std::int64_t> AccountStore::Days(p::LeaderboardScope scope) const {
    std::int64_t now = Now();
    // Rounds down for times before 1970 as well, where plain division would round towards zero: -1
    // gives (-1 - 86399) / 86400 = -1, the day before day 0.
    std::int64_t today = now >= 0 ? now / 86400 : (now - 86399) / 86400;
    switch (scope) {
        case p::LeaderboardScope::Today:
            return {today, today};
        case p::LeaderboardScope::Week: {
            // Weeks start on Monday; day 0 (1 January 1970) was a Thursday.
            std::int64_t sinceMonday = ((today + 3) % 7 + 7) % 7;
            // On day 0 the formula gives 3, so the week began on day -3; on day 4, a Monday, it
            // gives 0. Adding 7 before the second remainder keeps the result in 0 to 6 for
            // negative days. The range ends today, not on Sunday.
            return {today - sinceMonday, today};
        }
        case p::LeaderboardScope::AllTime:
            break;
    }
    // The widest range, so a BETWEEN on the day lets every row through.
    return {INT64_MIN, INT64_MAX};
}

std::string TokenHashHex(const TokenHash& hash) {
    // Two digits a byte and the terminating zero that sodium_bin2hex writes; the returned string
    // leaves the zero out.
    char hex[sizeof(TokenHash) * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash.data(), hash.size());
    return std::string(hex, hash.size() * 2);
}

p::ProfileKind StoredKind(const std::string& key) {
    const p::ProfileKey* k = p::FindProfileKey(key);
    assert(k && "profile keys are checked before they reach the store");
    return k ? k->kind : p::ProfileKind::Text;
}

// The type of each value matters as much as the value: numbers are written as doubles and switches
// as bools, because the stores pick the column by the type held. The peak starts above the coins,
// so a coin total must pass 30000 before it raises the peak.
std::vector<std::pair<std::string, p::ProfileValue>> StartingProfile(const std::string& name) {
    return {{"AVATAR", std::string()},
            {"NICKNAME", name},
            {"EXPERIENCE", 0.0},
            {"COIN", 15000.0},
            {"WON", 0.0},
            {"LOST", 0.0},
            {"PEAKCOIN", 30000.0},
            {"PEAKHAND", std::string("Not Found")},
            {"SOUND", true},
            {"AUDIO", true},
            {"VIBRATE", true},
            {"GAMEINVITE", true},
            {"SPEED", 2.0},
            {"REGISTER", true}};
}

bool IsPostgresLocation(const std::string& location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::string RedactedLocation(const std::string& location) {
    if (!IsPostgresLocation(location))
        return location;
    // user:password@ in the authority, and a password= parameter of the query.
    static const std::regex kUserPassword(R"(^(postgres(?:ql)?://[^:@/?]*):[^@/?]*@)");
    static const std::regex kParameter(R"(([?&]password=)[^&]*)", std::regex::icase);
    // The user name is kept and only the password goes: "user:pw@host" becomes "user:***@host".
    // The second pass then works on this result, so a location with both forms has both replaced.
    std::string out = std::regex_replace(location, kUserPassword, "$1:***@");
    return std::regex_replace(out, kParameter, "$1***");
}

std::unique_ptr<AccountStore> OpenAccountStore(const std::string& location,
                                               AccountStore::Clock clock, std::string& error,
                                               StoreHooks hooks) {
    if (IsPostgresLocation(location))
        return PostgresAccountStore::Open(location, std::move(clock), error, std::move(hooks));
    // The hooks are for a store over a database server, so they are not passed on here.
    return SqliteAccountStore::Open(location, std::move(clock), error);
}

}  // namespace fs::server::accounts
