/*
 * Converts protocol messages to JSON text and back. Encoding visits the message variant, builds an
 * object whose "t" field names the type, and dumps it compactly. Decoding goes through DecodeWith,
 * which parses the text and hands the object to ClientFrom or ServerFrom; these choose a type by
 * "t" and read its fields through the small typed helpers. A helper that meets a missing or wrong
 * field throws Malformed, which DecodeWith turns into the error text. Fields that are not asked
 * for are ignored, and the codec itself holds no state.
 */
#include <nlohmann/json.hpp>

#include <string>
#include <type_traits>

#include "protocol/Codec.h"

namespace fs::protocol {

namespace {

using nlohmann::json;

// Thrown only inside this file, while reading a frame; turned into an error value.
struct Malformed {
    std::string what;
};

// Being [[noreturn]] lets functions such as Whole and ValueFrom end in a call to it without a
// return statement.
[[noreturn]] void Fail(std::string what) {
    throw Malformed{std::move(what)};
}

// Returns a reference into `j`, valid only as long as `j` is. On a value that is not an object,
// find() gives end(), so a number in a list of rooms is reported as a missing field.
const json& Field(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end())
        Fail(std::string("missing field '") + key + "'");
    return *it;
}

// Null stands for an absent field only. A field present with the JSON value null still counts as
// given, and the typed readers then refuse it.
const json* Optional(const json& j, const char* key) {
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

std::string Text(const json& j, const char* key) {
    const json& v = Field(j, key);
    if (!v.is_string())
        Fail(std::string("field '") + key + "' is not a text");
    return v.get<std::string>();
}

// The fallback covers absence, not a wrong type: {"name": 5} fails instead of giving the fallback.
// FlagOr and SmallWholeOr work the same way.
std::string TextOr(const json& j, const char* key, std::string fallback) {
    return Optional(j, key) ? Text(j, key) : fallback;
}

bool Flag(const json& j, const char* key) {
    const json& v = Field(j, key);
    if (!v.is_boolean())
        Fail(std::string("field '") + key + "' is not a flag");
    return v.get<bool>();
}

bool FlagOr(const json& j, const char* key, bool fallback) {
    return Optional(j, key) ? Flag(j, key) : fallback;
}

std::int64_t Whole(const json& j, const char* key) {
    const json& v = Field(j, key);
    // The parser stores non-negative whole numbers as unsigned and negative ones as signed.
    // Unsigned has to be tested first, because is_number_integer() is true for both kinds.
    if (v.is_number_unsigned()) {
        // A value of 2^63 or more drops through to the Fail at the end. So does 1.0, which is
        // parsed as a floating-point number.
        if (v.get<std::uint64_t>() <= INT64_MAX) {
            return static_cast<std::int64_t>(v.get<std::uint64_t>());
        }
    } else if (v.is_number_integer()) {
        return v.get<std::int64_t>();
    }
    Fail(std::string("field '") + key + "' is not a whole number");
}

// Narrows after the full 64-bit read, so 2147483648 is reported as out of range instead of
// wrapping to a negative int.
int SmallWhole(const json& j, const char* key) {
    std::int64_t v = Whole(j, key);
    if (v < INT32_MIN || v > INT32_MAX)
        Fail(std::string("field '") + key + "' out of range");
    return static_cast<int>(v);
}

int SmallWholeOr(const json& j, const char* key, int fallback) {
    return Optional(j, key) ? SmallWhole(j, key) : fallback;
}

const json& Object(const json& j, const char* key) {
    const json& v = Field(j, key);
    if (!v.is_object())
        Fail(std::string("field '") + key + "' is not an object");
    return v;
}

const json& Array(const json& j, const char* key) {
    const json& v = Field(j, key);
    if (!v.is_array())
        Fail(std::string("field '") + key + "' is not an array");
    return v;
}

// --- values ---

json ToJson(const Value& v) {
    // The return type is spelled out so that each alternative of the variant yields a json,
    // whichever type it holds.
    return std::visit([](const auto& x) -> json { return json(x); }, v);
}

// The JSON type alone decides which alternative is made. Flags, null, objects and fractions have
// no counterpart and fail the whole frame.
Value ValueFrom(const json& v) {
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > INT64_MAX)
            Fail("a whole number out of range");
        return static_cast<std::int64_t>(v.get<std::uint64_t>());
    }
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (v.is_array()) {
        // An empty array becomes an empty list of texts. One element of another type fails the
        // frame; nothing is skipped or converted.
        std::vector<std::string> texts;
        texts.reserve(v.size());
        for (const json& e : v) {
            if (!e.is_string())
                Fail("an array value holds something other than texts");
            texts.push_back(e.get<std::string>());
        }
        return texts;
    }
    Fail("a value is not a text, an array of texts or a whole number");
}

json ToJson(const std::vector<Value>& args) {
    // Starts as an explicit array, since a default json is null and a call without arguments would
    // otherwise be written as null instead of [].
    json a = json::array();
    for (const Value& v : args)
        a.push_back(ToJson(v));
    return a;
}

std::vector<Value> ArgsFrom(const json& a) {
    std::vector<Value> out;
    out.reserve(a.size());
    for (const json& v : a)
        out.push_back(ValueFrom(v));
    return out;
}

json ToJson(const Properties& p) {
    // An explicit object for the same reason: no properties must come out as {}, which Object()
    // accepts on reading, and not as null.
    json o = json::object();
    for (const auto& [k, v] : p)
        o[k] = ToJson(v);
    return o;
}

Properties PropsFrom(const json& o) {
    Properties out;
    // The keys are already unique here, because the parsed object holds one value for each key.
    for (auto it = o.begin(); it != o.end(); ++it)
        out.emplace(it.key(), ValueFrom(it.value()));
    return out;
}

json ToJson(const PropertyChanges& p) {
    json o = json::object();
    // A change without a value is written as null, so the key still reaches the other side.
    // ChangesFrom reads it back as nullopt.
    for (const auto& [k, v] : p)
        o[k] = v ? ToJson(*v) : json(nullptr);
    return o;
}

PropertyChanges ChangesFrom(const json& o) {
    PropertyChanges out;
    for (auto it = o.begin(); it != o.end(); ++it) {
        // Null must be caught before ValueFrom, which would refuse it. This is what sets changes
        // apart from plain properties, where null is an error.
        if (it.value().is_null()) {
            out.emplace(it.key(), std::nullopt);
        } else {
            out.emplace(it.key(), ValueFrom(it.value()));
        }
    }
    return out;
}

std::vector<std::string> TextsFrom(const json& a) {
    std::vector<std::string> out;
    for (const json& e : a) {
        if (!e.is_string())
            Fail("an array of texts holds something else");
        out.push_back(e.get<std::string>());
    }
    return out;
}

json ToJson(const PlayerSpec& p) {
    return {{"name", p.name}, {"props", ToJson(p.props)}};
}

// Both fields may be missing, which leaves an empty name and no properties. PlayerFrom, for a
// player described by the server, requires all of its fields.
PlayerSpec SpecFrom(const json& j) {
    PlayerSpec p;
    p.name = TextOr(j, "name", "");
    if (Optional(j, "props"))
        p.props = PropsFrom(Object(j, "props"));
    return p;
}

json ToJson(const PlayerInfo& p) {
    return {
        {"actor", p.actor}, {"user_id", p.userId}, {"name", p.name}, {"props", ToJson(p.props)}};
}

PlayerInfo PlayerFrom(const json& j) {
    PlayerInfo p;
    p.actor = SmallWhole(j, "actor");
    p.userId = Text(j, "user_id");
    p.name = Text(j, "name");
    p.props = PropsFrom(Object(j, "props"));
    return p;
}

Target TargetFrom(const json& j) {
    auto t = TargetFromName(Text(j, "target"));
    if (!t)
        Fail("unknown target");
    return *t;
}

// --- client messages ---

json ToJson(const ClientMessage& m) {
    // The branches are chosen at compile time for each alternative. A braced list of pairs that
    // start with a text becomes a JSON object, so each return builds one complete message.
    return std::visit(
        [](const auto& x) -> json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Hello>) {
                return {{"t", "hello"},
                        {"app_id", x.appId},
                        {"app_version", x.appVersion},
                        {"protocol", x.protocol}};
            } else if constexpr (std::is_same_v<T, JoinLobby>) {
                return {{"t", "join_lobby"}, {"lobby", x.lobby}};
            } else if constexpr (std::is_same_v<T, LeaveLobby>) {
                return {{"t", "leave_lobby"}};
            } else if constexpr (std::is_same_v<T, ListRooms>) {
                json j = {{"t", "list_rooms"}, {"lobby", x.lobby}, {"filter", x.filter}};
                // Offset 0 and an empty search are left out; ClientFrom fills in the same values
                // when the fields are absent, so the message survives the round trip.
                if (x.offset != 0)
                    j["offset"] = x.offset;
                if (!x.search.empty())
                    j["search"] = x.search;
                return j;
            } else if constexpr (std::is_same_v<T, CreateRoom>) {
                json options = {
                    {"visible", x.options.visible},        {"open", x.options.open},
                    {"max_players", x.options.maxPlayers}, {"props", ToJson(x.options.props)},
                    {"lobby_props", x.options.lobbyProps}, {"password", x.options.password}};
                // Written only when set, and read back as false when absent.
                if (x.options.serverRun)
                    options["server_run"] = true;
                return {{"t", "create_room"},
                        {"room", x.room},
                        {"lobby", x.lobby},
                        {"options", options},
                        {"player", ToJson(x.player)}};
            } else if constexpr (std::is_same_v<T, JoinRoom>) {
                json join = {{"t", "join_room"},
                             {"room", x.room},
                             {"password", x.password},
                             {"player", ToJson(x.player)}};
                // An empty seat key and a false sit_out are what the reader assumes for missing
                // fields, so neither is sent.
                if (!x.seatKey.empty())
                    join["seat_key"] = x.seatKey;
                if (x.sitOut)
                    join["sit_out"] = true;
                return join;
            } else if constexpr (std::is_same_v<T, LeaveRoom>) {
                return {{"t", "leave_room"}, {"inactive", x.inactive}};
            } else if constexpr (std::is_same_v<T, SetRoomProps>) {
                return {{"t", "set_room_props"}, {"props", ToJson(x.props)}};
            } else if constexpr (std::is_same_v<T, SetRoomFlags>) {
                json j = {{"t", "set_room_flags"}};
                // An unset flag is left out altogether, which keeps "leave it as it is" apart from
                // an explicit false. The dereferenced value may itself be false.
                if (x.visible)
                    j["visible"] = *x.visible;
                if (x.open)
                    j["open"] = *x.open;
                return j;
            } else if constexpr (std::is_same_v<T, SetPlayerProps>) {
                json j = {{"t", "set_player_props"}, {"props", ToJson(x.props)}};
                if (x.name)
                    j["name"] = *x.name;
                return j;
            } else {
                // The last branch takes whatever the others did not. The assertion stops the build
                // if the variant gains a type without a branch here.
                static_assert(std::is_same_v<T, Call>);
                json j = {{"t", "call"},
                          {"method", x.method},
                          {"args", ToJson(x.args)},
                          {"target", TargetName(x.target)}};
                // The actor goes with Target::Actor alone; ClientFrom does not look for it with
                // other targets.
                if (x.target == Target::Actor)
                    j["actor"] = x.actor;
                return j;
            }
        },
        m);
}

ClientMessage ClientFrom(const json& j) {
    const std::string t = Text(j, "t");
    if (t == "hello") {
        // Items of a braced list are evaluated from left to right, so when several fields are
        // faulty the error names the first in this order.
        return Hello{Text(j, "app_id"), Text(j, "app_version"), SmallWhole(j, "protocol")};
    }
    if (t == "join_lobby")
        return JoinLobby{Text(j, "lobby")};
    if (t == "leave_lobby")
        return LeaveLobby{};
    if (t == "list_rooms") {
        ListRooms l{Text(j, "lobby"), Text(j, "filter"), 0, ""};
        // Read in two steps because an offset has a rule beyond its type: a negative one is
        // refused here, before the message gets any further.
        if (Optional(j, "offset")) {
            l.offset = Whole(j, "offset");
            if (l.offset < 0)
                Fail("field 'offset' is negative");
        }
        l.search = TextOr(j, "search", "");
        return l;
    }
    if (t == "create_room") {
        CreateRoom c;
        c.room = Text(j, "room");
        c.lobby = TextOr(j, "lobby", "");
        // The options object itself is required, though everything in it may be missing:
        // "options": {} gives a visible, open room for 4 players with no password and no
        // properties.
        const json& o = Object(j, "options");
        c.options.visible = FlagOr(o, "visible", true);
        c.options.open = FlagOr(o, "open", true);
        c.options.maxPlayers = SmallWholeOr(o, "max_players", 4);
        if (Optional(o, "props"))
            c.options.props = PropsFrom(Object(o, "props"));
        if (Optional(o, "lobby_props"))
            c.options.lobbyProps = TextsFrom(Array(o, "lobby_props"));
        c.options.password = TextOr(o, "password", "");
        c.options.serverRun = FlagOr(o, "server_run", false);
        // Without a player field, c.player keeps its default value. If the field is there, it must
        // be an object.
        if (Optional(j, "player"))
            c.player = SpecFrom(Object(j, "player"));
        return c;
    }
    if (t == "join_room") {
        JoinRoom r;
        r.room = Text(j, "room");
        r.password = TextOr(j, "password", "");
        if (Optional(j, "player"))
            r.player = SpecFrom(Object(j, "player"));
        r.seatKey = TextOr(j, "seat_key", "");
        r.sitOut = FlagOr(j, "sit_out", false);
        return r;
    }
    if (t == "leave_room")
        return LeaveRoom{FlagOr(j, "inactive", false)};
    if (t == "set_room_props")
        return SetRoomProps{ChangesFrom(Object(j, "props"))};
    if (t == "set_room_flags") {
        // Both flags may be absent; the message is then still valid and holds two unset flags.
        SetRoomFlags f;
        if (Optional(j, "visible"))
            f.visible = Flag(j, "visible");
        if (Optional(j, "open"))
            f.open = Flag(j, "open");
        return f;
    }
    if (t == "set_player_props") {
        SetPlayerProps p;
        // The name is optional, but props is required even when only the name changes; an empty
        // object will do.
        if (Optional(j, "name"))
            p.name = Text(j, "name");
        p.props = ChangesFrom(Object(j, "props"));
        return p;
    }
    if (t == "call") {
        Call c;
        c.method = Text(j, "method");
        c.args = ArgsFrom(Array(j, "args"));
        // The target is read before the actor because it decides whether one is needed. For other
        // targets an actor field is not looked at, so even a malformed one does no harm. ScanCall
        // must agree with this branch on the calls it accepts.
        c.target = TargetFrom(j);
        if (c.target == Target::Actor)
            c.actor = SmallWhole(j, "actor");
        return c;
    }
    Fail("unknown message type '" + t + "'");
}

// --- server messages ---

json ToJson(const RoomSnapshot& r) {
    // Built apart from the rest so that an empty room still gives [] and not null.
    json players = json::array();
    for (const PlayerInfo& p : r.players)
        players.push_back(ToJson(p));
    return {{"name", r.name},
            {"max_players", r.maxPlayers},
            {"visible", r.visible},
            {"open", r.open},
            {"has_password", r.hasPassword},
            {"props", ToJson(r.props)},
            {"lobby_props", r.lobbyProps},
            {"master", r.master},
            {"players", players}};
}

// No field has a default here: a snapshot that lacks any of them is refused, unlike the lenient
// reading of options in a create_room message.
RoomSnapshot SnapshotFrom(const json& j) {
    RoomSnapshot r;
    r.name = Text(j, "name");
    r.maxPlayers = SmallWhole(j, "max_players");
    r.visible = Flag(j, "visible");
    r.open = Flag(j, "open");
    r.hasPassword = Flag(j, "has_password");
    r.props = PropsFrom(Object(j, "props"));
    r.lobbyProps = TextsFrom(Array(j, "lobby_props"));
    r.master = SmallWhole(j, "master");
    for (const json& p : Array(j, "players"))
        r.players.push_back(PlayerFrom(p));
    return r;
}

json ToJson(const ServerMessage& m) {
    return std::visit(
        [](const auto& x) -> json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Welcome>) {
                json welcome = {{"t", "welcome"}, {"user_id", x.userId}, {"protocol", x.protocol}};
                // Sent only when true; the reader takes a missing field as false.
                if (x.serverRun)
                    welcome["server_run"] = true;
                return welcome;
            } else if constexpr (std::is_same_v<T, Error>) {
                return {
                    {"t", "error"}, {"code", x.code}, {"message", x.message}, {"fatal", x.fatal}};
            } else if constexpr (std::is_same_v<T, JoinedLobby>) {
                return {{"t", "joined_lobby"}, {"lobby", x.lobby}};
            } else if constexpr (std::is_same_v<T, LeftLobby>) {
                return {{"t", "left_lobby"}};
            } else if constexpr (std::is_same_v<T, RoomList>) {
                // Each entry becomes an object of its own. An explicit array keeps an empty list
                // as [], which Array() requires on the reading side.
                json rooms = json::array();
                for (const RoomListEntry& e : x.rooms) {
                    rooms.push_back({{"name", e.name},
                                     {"players", e.players},
                                     {"max_players", e.maxPlayers},
                                     {"open", e.open},
                                     {"has_password", e.hasPassword},
                                     {"props", ToJson(e.props)}});
                }
                return {{"t", "room_list"}, {"lobby", x.lobby}, {"rooms", rooms}, {"more", x.more}};
            } else if constexpr (std::is_same_v<T, RoomListRefused>) {
                return {{"t", "room_list_refused"}, {"reason", x.reason}};
            } else if constexpr (std::is_same_v<T, JoinedRoom>) {
                json joined = {{"t", "joined_room"}, {"room", ToJson(x.room)}, {"actor", x.actor}};
                // Left out when empty, which TextOr restores on reading.
                if (!x.seatKey.empty())
                    joined["seat_key"] = x.seatKey;
                return joined;
            } else if constexpr (std::is_same_v<T, JoinFailed>) {
                return {{"t", "join_failed"},
                        {"op", x.create ? "create" : "join"},
                        {"reason", JoinFailureName(x.reason)},
                        {"message", x.message}};
            } else if constexpr (std::is_same_v<T, LeftRoom>) {
                return {{"t", "left_room"}};
            } else if constexpr (std::is_same_v<T, PlayerEntered>) {
                return {{"t", "player_entered"}, {"player", ToJson(x.player)}};
            } else if constexpr (std::is_same_v<T, PlayerLeft>) {
                return {{"t", "player_left"}, {"actor", x.actor}, {"inactive", x.inactive}};
            } else if constexpr (std::is_same_v<T, MasterSwitched>) {
                return {{"t", "master_switched"}, {"actor", x.actor}};
            } else if constexpr (std::is_same_v<T, RoomPropsChanged>) {
                return {{"t", "room_props"}, {"props", ToJson(x.props)}, {"sender", x.sender}};
            } else if constexpr (std::is_same_v<T, RoomFlagsChanged>) {
                return {{"t", "room_flags"}, {"visible", x.visible}, {"open", x.open}};
            } else if constexpr (std::is_same_v<T, PlayerPropsChanged>) {
                json j = {{"t", "player_props"}, {"actor", x.actor}, {"props", ToJson(x.props)}};
                // Present only when the name changed too, so that a receiver can tell no new name
                // from an empty one.
                if (x.name)
                    j["name"] = *x.name;
                return j;
            } else if constexpr (std::is_same_v<T, Rpc>) {
                // The order written here does not matter, as the object sorts its keys: the dump
                // reads args, method, sender, t. AppendRpcHead and StampSender spell out these
                // same bytes by hand, so a field added here has to be added there too.
                return {{"t", "rpc"},
                        {"sender", x.sender},
                        {"method", x.method},
                        {"args", ToJson(x.args)}};
            } else {
                // Works like the assertion for client messages: a new server message without a
                // branch stops the build here.
                static_assert(std::is_same_v<T, Redirect>);
                return {{"t", "redirect"},
                        {"op", x.create ? "create" : "join"},
                        {"room", x.room},
                        {"url", x.url}};
            }
        },
        m);
}

// Mirrors the encoder above through the same "t" names, so a message type has to be added in both.
// Fields the encoder may leave out are read with the fallbacks that stand for them.
ServerMessage ServerFrom(const json& j) {
    const std::string t = Text(j, "t");
    if (t == "welcome")
        return Welcome{Text(j, "user_id"), SmallWhole(j, "protocol"),
                       FlagOr(j, "server_run", false)};
    if (t == "error") {
        return Error{Text(j, "code"), TextOr(j, "message", ""), FlagOr(j, "fatal", false)};
    }
    if (t == "joined_lobby")
        return JoinedLobby{Text(j, "lobby")};
    if (t == "left_lobby")
        return LeftLobby{};
    if (t == "room_list") {
        RoomList l;
        l.lobby = Text(j, "lobby");
        // One bad entry fails the whole list, and entries already read are discarded with it.
        for (const json& e : Array(j, "rooms")) {
            RoomListEntry r;
            r.name = Text(e, "name");
            r.players = SmallWhole(e, "players");
            r.maxPlayers = SmallWhole(e, "max_players");
            r.open = Flag(e, "open");
            r.hasPassword = Flag(e, "has_password");
            r.props = PropsFrom(Object(e, "props"));
            l.rooms.push_back(std::move(r));
        }
        l.more = FlagOr(j, "more", false);
        return l;
    }
    if (t == "room_list_refused")
        return RoomListRefused{Text(j, "reason")};
    if (t == "joined_room")
        return JoinedRoom{SnapshotFrom(Object(j, "room")), SmallWhole(j, "actor"),
                          TextOr(j, "seat_key", "")};
    if (t == "join_failed") {
        auto reason = JoinFailureFromName(Text(j, "reason"));
        // A reason without a known name is an error and is not mapped to some general failure.
        if (!reason)
            Fail("unknown join failure");
        return JoinFailed{Text(j, "op") == "create", *reason, TextOr(j, "message", "")};
    }
    if (t == "left_room")
        return LeftRoom{};
    if (t == "player_entered")
        return PlayerEntered{PlayerFrom(Object(j, "player"))};
    if (t == "player_left")
        return PlayerLeft{SmallWhole(j, "actor"), FlagOr(j, "inactive", false)};
    if (t == "master_switched")
        return MasterSwitched{SmallWhole(j, "actor")};
    if (t == "room_props") {
        return RoomPropsChanged{ChangesFrom(Object(j, "props")), SmallWhole(j, "sender")};
    }
    if (t == "room_flags")
        return RoomFlagsChanged{Flag(j, "visible"), Flag(j, "open")};
    if (t == "player_props") {
        PlayerPropsChanged p;
        p.actor = SmallWhole(j, "actor");
        if (Optional(j, "name"))
            p.name = Text(j, "name");
        p.props = ChangesFrom(Object(j, "props"));
        return p;
    }
    if (t == "rpc") {
        return Rpc{SmallWhole(j, "sender"), Text(j, "method"), ArgsFrom(Array(j, "args"))};
    }
    if (t == "redirect") {
        const std::string op = Text(j, "op");
        // With other texts refused here, the comparison with "create" below can safely take the
        // rest to mean "join".
        if (op != "create" && op != "join")
            Fail("unknown redirect op");
        return Redirect{op == "create", Text(j, "room"), Text(j, "url")};
    }
    // Reached when no type above matched. A client message sent to DecodeServer ends here as well,
    // unless both sides share its type name.
    Fail("unknown message type '" + t + "'");
}

template <typename T, typename F>
Decoded<T> DecodeWith(std::string_view frame, F from) {
    Decoded<T> out;
    // With exceptions off, a syntax error yields a discarded value instead of a throw. The whole
    // frame must be one JSON value, so text after the closing brace is an error too.
    json j = json::parse(frame.begin(), frame.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) {
        out.error = "not JSON";
        return out;
    }
    // Checked ahead of the readers so that a frame such as [] or 5 gets a fitting message and not
    // a complaint about the missing "t".
    if (!j.is_object()) {
        out.error = "not a JSON object";
        return out;
    }
    try {
        // Assigned only after `from` has returned, so a throw halfway leaves `message` empty and
        // ok() false.
        out.message = from(j);
    } catch (const Malformed& m) {
        out.error = m.what;
    } catch (const json::exception& e) {
        // Covers errors the JSON library raises itself, so that they too come back as an error
        // value.
        out.error = e.what();
    }
    return out;
}

class JsonCodec final : public Codec {
  public:
    std::string Encode(const ClientMessage& message) const override {
        return ToJson(message).dump(-1, ' ', false, json::error_handler_t::replace);
    }
    std::string Encode(const ServerMessage& message) const override {
        return ToJson(message).dump(-1, ' ', false, json::error_handler_t::replace);
    }
    Decoded<ClientMessage> DecodeClient(std::string_view frame) const override {
        // The reader is passed in as a function, so both directions share the parsing and error
        // handling of DecodeWith.
        return DecodeWith<ClientMessage>(frame, ClientFrom);
    }
    Decoded<ServerMessage> DecodeServer(std::string_view frame) const override {
        return DecodeWith<ServerMessage>(frame, ServerFrom);
    }
};

}  // namespace

std::unique_ptr<Codec> MakeJsonCodec() {
    return std::make_unique<JsonCodec>();
}

}  // namespace fs::protocol
