/*
 * Translates account messages between their structs and JSON objects whose "t" field names the
 * message type. Encoding visits the variant, builds the object and dumps it as text. Decoding
 * parses the frame in DecodeWith, which passes the type name and the object to RequestFrom or
 * ReplyFrom; these read the fields through small checked getters. A getter that meets a missing or
 * mistyped field throws, and DecodeWith turns that into an error text, while a type name that is
 * not known gives nullopt.
 */
#include "protocol/AccountCodec.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <type_traits>

namespace fs::protocol {

namespace {

using nlohmann::json;

// Thrown by Fail and caught in DecodeWith, so it stays inside this file. It does not derive from
// json::exception, which is why DecodeWith has two handlers.
struct Bad {
    std::string what;
};

// The noreturn mark lets Int and ValueOf end in a call to it without a return value.
[[noreturn]] void Fail(const std::string& what) {
    throw Bad{what};
}

// The result points into `j` and lives only as long as it. A field that is present but null counts
// as found, which the "own" field of a leaderboard relies on. On a value that is no object, find
// gives end(), so a bare number inside "entries" is reported as a missing field.
const json& Get(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end())
        Fail(std::string("missing field '") + key + "'");
    return *it;
}

std::string Str(const json& j, const char* key) {
    const json& v = Get(j, key);
    if (!v.is_string())
        Fail(std::string("field '") + key + "' is not a text");
    return v.get<std::string>();
}

std::int64_t Int(const json& j, const char* key) {
    const json& v = Get(j, key);
    // The parser keeps non-negative whole numbers as unsigned, so one above INT64_MAX must be
    // refused here or it would turn negative in the conversion. A number written with a fraction,
    // even 1.0, is not an integer and is refused too.
    if (v.is_number_integer() && !(v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX))
        return v.get<std::int64_t>();
    Fail(std::string("field '") + key + "' is not a whole number");
}

bool Bool(const json& j, const char* key) {
    const json& v = Get(j, key);
    if (!v.is_boolean())
        Fail(std::string("field '") + key + "' is not a flag");
    return v.get<bool>();
}

// Whole numbers are accepted as well: 5 reads as 5.0.
double Num(const json& j, const char* key) {
    const json& v = Get(j, key);
    if (!v.is_number())
        Fail(std::string("field '") + key + "' is not a number");
    return v.get<double>();
}

const json& Arr(const json& j, const char* key) {
    const json& v = Get(j, key);
    if (!v.is_array())
        Fail(std::string("field '") + key + "' is not an array");
    return v;
}

// The JSON type alone picks the alternative of the variant; whether it suits the key is not
// checked here. Every number becomes a double, so whole numbers beyond 2^53 may lose their last
// digits. Null, arrays and objects are refused.
ProfileValue ValueOf(const json& j, const char* key) {
    const json& v = Get(j, key);
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_number()) {
        double d = v.get<double>();
        if (!std::isfinite(d))
            Fail("a number out of range");
        return d;
    }
    Fail(std::string("field '") + key + "' is not a flag, a number or a text");
}

// A double must be finite: the library writes infinity and NaN as null, which ValueOf does not
// accept.
json ToJson(const ProfileValue& v) {
    return std::visit([](const auto& x) -> json { return json(x); }, v);
}

json ToJson(const ProfileEntry& e) {
    return {{"key", e.key}, {"value", ToJson(e.value)}, {"seq", e.seq}};
}

// Reads only the three fields it needs, so `j` may be an element of "entries" or a whole
// profile_written or profile_changed message, where the same fields lie beside "t".
ProfileEntry EntryFrom(const json& j) {
    return {Str(j, "key"), ValueOf(j, "value"), Int(j, "seq")};
}

json ToJson(const LeaderboardRow& r) {
    return {{"rank", r.rank}, {"account", r.account}, {"nickname", r.nickname}, {"score", r.score}};
}

LeaderboardRow RowFrom(const json& j) {
    return {static_cast<int>(Int(j, "rank")), Str(j, "account"), Str(j, "nickname"),
            Int(j, "score")};
}

LeaderboardScope ScopeFrom(const json& j) {
    auto s = LeaderboardScopeFromName(Str(j, "scope"));
    if (!s)
        Fail("unknown scope");
    return *s;
}

// Leaves out the request id, which EncodeAccount adds for all requests in one place. Field names
// must match those RequestFrom reads.
json RequestJson(const AccountRequest& r) {
    return std::visit(
        [](const auto& x) -> json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, SignUp>) {
                return {{"t", "sign_up"}, {"account", x.account}, {"password", x.password}};
            } else if constexpr (std::is_same_v<T, SignIn>) {
                return {{"t", "sign_in"}, {"account", x.account}, {"password", x.password}};
            } else if constexpr (std::is_same_v<T, Resume>) {
                return {{"t", "resume"}, {"token", x.token}};
            } else if constexpr (std::is_same_v<T, SignOut>) {
                return {{"t", "sign_out"}};
            } else if constexpr (std::is_same_v<T, ChangePassword>) {
                return {{"t", "change_password"},
                        {"old_password", x.oldPassword},
                        {"new_password", x.newPassword}};
            } else if constexpr (std::is_same_v<T, GetProfile>) {
                return {{"t", "get_profile"}};
            } else if constexpr (std::is_same_v<T, WriteProfile>) {
                json j = {{"t", "write_profile"},
                          {"key", x.key},
                          {"op", x.add ? "add" : "set"},
                          {"value", ToJson(x.value)}};
                // An empty device id means the write is not numbered; then both fields are left
                // out, and RequestFrom restores them as "" and 0.
                if (!x.device.empty()) {
                    j["device"] = x.device;
                    j["op_id"] = x.op;
                }
                return j;
            } else if constexpr (std::is_same_v<T, UnlockAchievement>) {
                return {{"t", "unlock_achievement"}, {"id", x.id}};
            } else if constexpr (std::is_same_v<T, GetAchievements>) {
                return {{"t", "get_achievements"}};
            } else if constexpr (std::is_same_v<T, ReportScore>) {
                return {{"t", "report_score"}, {"leaderboard", x.leaderboard}, {"score", x.score}};
            } else {
                // Makes a newly added request type fail to compile instead of being sent as
                // get_leaderboard.
                static_assert(std::is_same_v<T, GetLeaderboard>);
                return {{"t", "get_leaderboard"},
                        {"leaderboard", x.leaderboard},
                        {"scope", LeaderboardScopeName(x.scope)},
                        {"top", x.top}};
            }
        },
        r);
}

// An unknown type gives nullopt, while a known type with a bad field throws through the getters.
// The caller can thus tell "not an account request" from "a malformed one".
std::optional<AccountRequest> RequestFrom(const std::string& t, const json& j) {
    // Read only once the type is known, so a frame of another kind is not reported as malformed
    // for lacking a rid.
    auto rid = [&] { return Int(j, "rid"); };
    if (t == "sign_up")
        return SignUp{rid(), Str(j, "account"), Str(j, "password")};
    if (t == "sign_in")
        return SignIn{rid(), Str(j, "account"), Str(j, "password")};
    if (t == "resume")
        return Resume{rid(), Str(j, "token")};
    if (t == "sign_out")
        return SignOut{rid()};
    if (t == "change_password")
        return ChangePassword{rid(), Str(j, "old_password"), Str(j, "new_password")};
    if (t == "get_profile")
        return GetProfile{rid()};
    if (t == "write_profile") {
        std::string op = Str(j, "op");
        // Checked before the comparison below, which would otherwise take any unknown word for a
        // set.
        if (op != "set" && op != "add")
            Fail("op is neither set nor add");
        WriteProfile w{rid(), Str(j, "key"), op == "add", ValueOf(j, "value"), "", 0};
        // A device id makes op_id required; an op_id without a device is ignored.
        if (j.contains("device")) {
            w.device = Str(j, "device");
            w.op = Int(j, "op_id");
        }
        return w;
    }
    if (t == "unlock_achievement")
        return UnlockAchievement{rid(), Str(j, "id")};
    if (t == "get_achievements")
        return GetAchievements{rid()};
    if (t == "report_score")
        return ReportScore{rid(), Str(j, "leaderboard"), Int(j, "score")};
    if (t == "get_leaderboard") {
        std::int64_t top = Int(j, "top");
        // Checked in 64 bits before the cast to int: 3000000000 is refused rather than wrapped.
        // Zero passes.
        if (top < 0 || top > INT32_MAX)
            Fail("top out of range");
        return GetLeaderboard{rid(), Str(j, "leaderboard"), ScopeFrom(j), static_cast<int>(top)};
    }
    return std::nullopt;
}

// Unlike requests, each reply writes its own rid, since the pushed session_ended and
// profile_changed have none to write.
json ReplyJson(const AccountReply& r) {
    return std::visit(
        [](const auto& x) -> json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, SignedIn>) {
                return {{"t", "signed_in"},
                        {"rid", x.rid},
                        {"account", x.account},
                        {"token", x.token},
                        {"expires_at", x.expiresAt}};
            } else if constexpr (std::is_same_v<T, SignedOut>) {
                return {{"t", "signed_out"}, {"rid", x.rid}};
            } else if constexpr (std::is_same_v<T, SessionEnded>) {
                return {{"t", "session_ended"}, {"reason", x.reason}};
            } else if constexpr (std::is_same_v<T, AccountRefused>) {
                json j = {{"t", "account_refused"},
                          {"rid", x.rid},
                          {"code", x.code},
                          {"message", x.message}};
                // Left out when there is no wait to tell; ReplyFrom reads a missing field as 0.
                if (x.retryAfter > 0)
                    j["retry_after"] = x.retryAfter;
                return j;
            } else if constexpr (std::is_same_v<T, ProfileSnapshot>) {
                // Created as an array so that an empty profile is written as [] and not as null,
                // which Arr would refuse on the other side.
                json entries = json::array();
                for (const ProfileEntry& e : x.entries)
                    entries.push_back(ToJson(e));
                return {{"t", "profile"}, {"rid", x.rid}, {"entries", entries}};
            } else if constexpr (std::is_same_v<T, ProfileWritten>) {
                // The entry's fields go straight into the message object, not under a key of their
                // own, as EntryFrom(j) in ReplyFrom expects.
                json j = ToJson(x.entry);
                j["t"] = "profile_written";
                j["rid"] = x.rid;
                return j;
            } else if constexpr (std::is_same_v<T, ProfileChanged>) {
                json j = ToJson(x.entry);
                j["t"] = "profile_changed";
                return j;
            } else if constexpr (std::is_same_v<T, AchievementUnlocked>) {
                return {{"t", "achievement_unlocked"},
                        {"rid", x.rid},
                        {"id", x.achievement.id},
                        {"unlocked_at", x.achievement.unlockedAt},
                        {"first", x.first}};
            } else if constexpr (std::is_same_v<T, AchievementList>) {
                json list = json::array();
                for (const AchievementEntry& a : x.achievements)
                    list.push_back({{"id", a.id}, {"unlocked_at", a.unlockedAt}});
                return {{"t", "achievements"}, {"rid", x.rid}, {"achievements", list}};
            } else if constexpr (std::is_same_v<T, ScoreReported>) {
                return {{"t", "score_reported"},
                        {"rid", x.rid},
                        {"leaderboard", x.leaderboard},
                        {"best", x.best}};
            } else {
                // As with requests, a new reply type must get its own branch before this compiles.
                static_assert(std::is_same_v<T, LeaderboardPage>);
                json rows = json::array();
                for (const LeaderboardRow& row : x.rows)
                    rows.push_back(ToJson(row));
                // "own" is written even when the account has no score, then as null: ReplyFrom
                // requires the field and takes null for "no row".
                return {{"t", "leaderboard"},
                        {"rid", x.rid},
                        {"leaderboard", x.leaderboard},
                        {"scope", LeaderboardScopeName(x.scope)},
                        {"rows", rows},
                        {"own", x.own ? ToJson(*x.own) : json(nullptr)}};
            }
        },
        r);
}

// The counterpart of ReplyJson, with the same split as RequestFrom: nullopt for an unknown type, a
// throw for a bad field. One bad element in a list rejects the whole message.
std::optional<AccountReply> ReplyFrom(const std::string& t, const json& j) {
    if (t == "signed_in")
        return SignedIn{Int(j, "rid"), Str(j, "account"), Str(j, "token"), Int(j, "expires_at")};
    if (t == "signed_out")
        return SignedOut{Int(j, "rid")};
    if (t == "session_ended")
        return SessionEnded{Str(j, "reason")};
    if (t == "account_refused") {
        return AccountRefused{Int(j, "rid"), Str(j, "code"), Str(j, "message"),
                              j.contains("retry_after") ? Num(j, "retry_after") : 0.0};
    }
    if (t == "profile") {
        ProfileSnapshot s{Int(j, "rid"), {}};
        for (const json& e : Arr(j, "entries"))
            s.entries.push_back(EntryFrom(e));
        return s;
    }
    if (t == "profile_written")
        return ProfileWritten{Int(j, "rid"), EntryFrom(j)};
    if (t == "profile_changed")
        return ProfileChanged{EntryFrom(j)};
    if (t == "achievement_unlocked") {
        return AchievementUnlocked{
            Int(j, "rid"), {Str(j, "id"), Int(j, "unlocked_at")}, Bool(j, "first")};
    }
    if (t == "achievements") {
        AchievementList l{Int(j, "rid"), {}};
        for (const json& a : Arr(j, "achievements"))
            l.achievements.push_back({Str(a, "id"), Int(a, "unlocked_at")});
        return l;
    }
    if (t == "score_reported")
        return ScoreReported{Int(j, "rid"), Str(j, "leaderboard"), Int(j, "best")};
    if (t == "leaderboard") {
        LeaderboardPage p{Int(j, "rid"), Str(j, "leaderboard"), ScopeFrom(j), {}, std::nullopt};
        for (const json& row : Arr(j, "rows"))
            p.rows.push_back(RowFrom(row));
        if (!Get(j, "own").is_null())
            p.own = RowFrom(Get(j, "own"));
        return p;
    }
    return std::nullopt;
}

// Has three outcomes: nullopt if the frame is no object with a text "t" or `from` does not know
// the type, a filled message, or an error saying which check failed. A caller must look at the
// error before using the message.
template <typename T, typename F>
std::optional<Decoded<T>> DecodeWith(std::string_view frame, F from) {
    // With exceptions off, broken JSON comes back as a discarded value, tested on the next line.
    json j = json::parse(frame.begin(), frame.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    auto t = j.find("t");
    if (t == j.end() || !t->is_string())
        return std::nullopt;
    Decoded<T> out;
    try {
        std::optional<T> m = from(t->get<std::string>(), j);
        if (!m)
            return std::nullopt;
        out.message = std::move(*m);
    } catch (const Bad& b) {
        out.error = b.what;
    } catch (const json::exception& e) {
        out.error = e.what();
    }
    return out;
}

std::string Dump(const json& j) {
    // Writes a single line without indentation and keeps non-ASCII letters as UTF-8. Invalid
    // UTF-8, say in a nickname, is replaced by U+FFFD; the default handler would throw instead.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// These words travel in the messages, so both ends must agree on them. The return after the switch
// serves a value outside the enum.
const char* LeaderboardScopeName(LeaderboardScope scope) {
    switch (scope) {
        case LeaderboardScope::Today:
            return "today";
        case LeaderboardScope::Week:
            return "week";
        case LeaderboardScope::AllTime:
            return "all_time";
    }
    return "all_time";
}

// Searches through LeaderboardScopeName, so each word is spelled in one place. The match is exact,
// including case. A new scope must also be added to this list, or its name would be written but
// not read back.
std::optional<LeaderboardScope> LeaderboardScopeFromName(const std::string& name) {
    for (LeaderboardScope s :
         {LeaderboardScope::Today, LeaderboardScope::Week, LeaderboardScope::AllTime}) {
        if (name == LeaderboardScopeName(s))
            return s;
    }
    return std::nullopt;
}

std::string EncodeAccount(const AccountRequest& request) {
    json j = RequestJson(request);
    // Every request type has a rid, so one generic visit serves them all. The library sorts keys
    // by name: a SignOut with rid 7 becomes {"rid":7,"t":"sign_out"}.
    j["rid"] = std::visit([](const auto& x) { return x.rid; }, request);
    return Dump(j);
}

std::string EncodeAccount(const AccountReply& reply) {
    return Dump(ReplyJson(reply));
}

std::optional<Decoded<AccountRequest>> DecodeAccountRequest(std::string_view frame) {
    return DecodeWith<AccountRequest>(frame, RequestFrom);
}

// Requests and replies share no type name, so a request frame passed here gives nullopt, not an
// error.
std::optional<Decoded<AccountReply>> DecodeAccountReply(std::string_view frame) {
    return DecodeWith<AccountReply>(frame, ReplyFrom);
}

}  // namespace fs::protocol
