#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fs::protocol {

// Messages of the account service: sign-up and sign-in, the profile of an account, its
// achievements and the leaderboards. They travel on the same connection as the room messages,
// after hello. Every request carries a request id (`rid`, chosen by the client) that its answer
// repeats; pushed messages carry none.

// One profile value: the type of each key is fixed (ProfileKeys.h).
using ProfileValue = std::variant<bool, double, std::string>;

// Time range of a leaderboard read.
enum class LeaderboardScope { Today, Week, AllTime };
const char* LeaderboardScopeName(LeaderboardScope scope);
std::optional<LeaderboardScope> LeaderboardScopeFromName(const std::string& name);

// --- client to server -------------------------------------------------------------------

struct SignUp {
    std::int64_t rid = 0;
    std::string account;
    std::string password;
};
struct SignIn {
    std::int64_t rid = 0;
    std::string account;
    std::string password;
};
// Signs in with the token of an earlier sign-in.
struct Resume {
    std::int64_t rid = 0;
    std::string token;
};
struct SignOut {
    std::int64_t rid = 0;
};
struct ChangePassword {
    std::int64_t rid = 0;
    std::string oldPassword;
    std::string newPassword;
};
struct GetProfile {
    std::int64_t rid = 0;
};
// Sets a key, or (`add`) adds a signed change to a counter key. A device that numbers its
// writes (`device` its id, `op` growing from 1) may send one again after a broken connection:
// the server applies each number once.
struct WriteProfile {
    std::int64_t rid = 0;
    std::string key;
    bool add = false;
    ProfileValue value;
    std::string device;
    std::int64_t op = 0;  // 0: not numbered
};
struct UnlockAchievement {
    std::int64_t rid = 0;
    std::string id;
};
struct GetAchievements {
    std::int64_t rid = 0;
};
struct ReportScore {
    std::int64_t rid = 0;
    std::string leaderboard;
    std::int64_t score = 0;
};
struct GetLeaderboard {
    std::int64_t rid = 0;
    std::string leaderboard;
    LeaderboardScope scope = LeaderboardScope::AllTime;
    int top = 10;
};

using AccountRequest =
    std::variant<SignUp, SignIn, Resume, SignOut, ChangePassword, GetProfile, WriteProfile,
                 UnlockAchievement, GetAchievements, ReportScore, GetLeaderboard>;

// --- server to client -------------------------------------------------------------------

// The connection is signed in. `token` is a new session token (sign-up, sign-in, password
// change); empty on a resume, where the client keeps the one it has.
struct SignedIn {
    std::int64_t rid = 0;
    std::string account;
    std::string token;
    std::int64_t expiresAt = 0;  // seconds since 1970
};
struct SignedOut {
    std::int64_t rid = 0;
};
// Pushed: this connection is no longer signed in because another one of the account signed
// out or changed the password.
struct SessionEnded {
    std::string reason;  // "signed_out", "password_changed" or "expired"
};
struct AccountRefused {
    std::int64_t rid = 0;
    std::string code;
    std::string message;
    double retryAfter = 0;  // seconds; set with too_many_attempts
};
struct ProfileEntry {
    std::string key;
    ProfileValue value;
    std::int64_t seq = 0;
};
struct ProfileSnapshot {
    std::int64_t rid = 0;
    std::vector<ProfileEntry> entries;  // by key
};
// The answer to a write: the key's value after it (a counter's merged total) and its sequence
// number.
struct ProfileWritten {
    std::int64_t rid = 0;
    ProfileEntry entry;
};
// Pushed to every other signed-in connection of the account after each write.
struct ProfileChanged {
    ProfileEntry entry;
};
struct AchievementEntry {
    std::string id;
    std::int64_t unlockedAt = 0;  // seconds since 1970
};
struct AchievementUnlocked {
    std::int64_t rid = 0;
    AchievementEntry achievement;
    bool first = false;  // unlocked by this report (false: it was unlocked already)
};
struct AchievementList {
    std::int64_t rid = 0;
    std::vector<AchievementEntry> achievements;  // in order of unlocking
};
struct ScoreReported {
    std::int64_t rid = 0;
    std::string leaderboard;
    std::int64_t best = 0;  // the account's best all-time score after the report
};
struct LeaderboardRow {
    int rank = 0;  // equal scores share a rank
    std::string account;
    std::string nickname;
    std::int64_t score = 0;
};
struct LeaderboardPage {
    std::int64_t rid = 0;
    std::string leaderboard;
    LeaderboardScope scope = LeaderboardScope::AllTime;
    std::vector<LeaderboardRow> rows;
    std::optional<LeaderboardRow> own;  // absent: the account has no score in the scope
};

using AccountReply =
    std::variant<SignedIn, SignedOut, SessionEnded, AccountRefused, ProfileSnapshot, ProfileWritten,
                 ProfileChanged, AchievementUnlocked, AchievementList, ScoreReported,
                 LeaderboardPage>;

// Refusal codes of the account service.
namespace acc {
inline constexpr const char* kAccountsOff = "accounts_off";
inline constexpr const char* kBadName = "bad_name";
inline constexpr const char* kBadPassword = "bad_password";
inline constexpr const char* kNameTaken = "name_taken";
inline constexpr const char* kWrongPassword = "wrong_password";
inline constexpr const char* kTooManyAttempts = "too_many_attempts";
inline constexpr const char* kBadToken = "bad_token";
inline constexpr const char* kNotSignedIn = "not_signed_in";
inline constexpr const char* kUnknownKey = "unknown_key";
inline constexpr const char* kWrongType = "wrong_type";
inline constexpr const char* kOverLimit = "over_limit";
inline constexpr const char* kUnknownLeaderboard = "unknown_leaderboard";
inline constexpr const char* kInternal = "internal";
inline constexpr const char* kBusy = "busy";  // too many requests of the connection waiting
inline constexpr const char* kOutOfRange = "out_of_range";  // a number outside its key's range
}  // namespace acc

}  // namespace fs::protocol
