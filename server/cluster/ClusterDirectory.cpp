/*
 * Keeps in Redis which nodes are alive, which node holds each room name and which rooms each node
 * lists. A node lives as long as its key, which Beat has to renew before it expires; claims and
 * listings are judged by that key, so those of a dead node stop counting without any cleanup.
 * Claim and Release test and change a name inside scripts, which Redis runs atomically, so two
 * nodes cannot both win a name.
 */
#include "server/cluster/ClusterDirectory.h"

#include <algorithm>

namespace fs::server::cluster {

namespace {

// The node key holds the node's URL and expires. The name key holds the id of the node that
// claimed it and has no expiry of its own. The rooms key is a hash per node, from room name to
// encoded listing.
const std::string kNode = "fs:node:";
const std::string kName = "fs:name:";
const std::string kRooms = "fs:rooms:";

// KEYS[1] the name's key; ARGV[1] this node, ARGV[2] the node key prefix. A name is free when
// nobody holds it, when this node does, or when its holder's key has expired.
const char* kClaimScript = R"(
local owner = redis.call('GET', KEYS[1])
if owner and owner ~= ARGV[1] and redis.call('EXISTS', ARGV[2] .. owner) == 1 then
  return 0
end
redis.call('SET', KEYS[1], ARGV[1])
return 1
)";

// KEYS[1] the name's key, KEYS[2] the node's hash; ARGV[1] the node, ARGV[2] the room. The name
// goes only while this node holds it.
const char* kReleaseScript = R"(
redis.call('HDEL', KEYS[2], ARGV[2])
if redis.call('GET', KEYS[1]) == ARGV[1] then
  redis.call('DEL', KEYS[1])
end
return 1
)";

std::string ErrorOf(const RedisResult& r) {
    return r.ok() ? std::string() : r.error;
}

}  // namespace

namespace {

void AppendField(std::string& out, const std::string& field) {
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

// Reads a field AppendField wrote at `at`, moving `at` past it; false when there is none.
bool ReadField(const std::string& in, std::size_t& at, std::string& field) {
    const std::size_t colon = in.find(':', at);
    // At most six digits are accepted, so the size stays within 999999 and the sum below cannot
    // overflow. An empty field, written `0:`, is valid.
    if (colon == std::string::npos || colon == at || colon - at > 6)
        return false;
    std::size_t size = 0;
    for (std::size_t i = at; i < colon; ++i) {
        if (in[i] < '0' || in[i] > '9')
            return false;
        size = size * 10 + static_cast<std::size_t>(in[i] - '0');
    }
    if (in.size() - (colon + 1) < size)
        return false;
    field = in.substr(colon + 1, size);
    at = colon + 1 + size;
    return true;
}

}  // namespace

// Lobby `main`, owner `ann`, visible, with the entry `x`, gives `4:main3:ann1x`. The entry needs
// no length because it runs to the end.
std::string EncodeListed(const ListedRoom& room) {
    // Lobby and owner behind their lengths, the visible flag, the entry: no separator can be
    // confused with content.
    std::string out;
    AppendField(out, room.lobby);
    AppendField(out, room.owner);
    out += room.visible ? '1' : '0';
    out += room.entry;
    return out;
}

std::optional<ListedRoom> DecodeListed(const std::string& name, const std::string& node,
                                       const std::string& stored) {
    ListedRoom room;
    room.name = name;
    room.node = node;
    std::size_t at = 0;
    if (!ReadField(stored, at, room.lobby) || !ReadField(stored, at, room.owner) ||
        at >= stored.size())
        return std::nullopt;
    const char visible = stored[at];
    if (visible != '0' && visible != '1')
        return std::nullopt;
    room.visible = visible == '1';
    room.entry = stored.substr(at + 1);
    room.bytes = room.entry.size() + 1;
    return room;
}

ClusterDirectory::ClusterDirectory(RedisAddress address, std::string nodeId, std::string publicUrl,
                                   std::chrono::milliseconds expiry,
                                   std::chrono::milliseconds timeout)
    : m_redis(std::move(address), timeout),
      m_node(std::move(nodeId)),
      m_url(std::move(publicUrl)),
      m_expiry(expiry) {}

// SET with GET returns the value it replaced, so a string reply means the key had not yet expired.
// `wasAlive` is left untouched when the command fails.
std::string ClusterDirectory::Beat(bool* wasAlive) {
    const std::string px = std::to_string(m_expiry.count());
    RedisResult set = m_redis.Command({"SET", kNode + m_node, m_url, "PX", px, "GET"});
    if (!set.ok())
        return set.error;
    if (wasAlive)
        *wasAlive = set.reply->kind == RedisReply::Kind::String;
    // The listings of a node that stops beating go with it.
    return ErrorOf(m_redis.Command({"PEXPIRE", kRooms + m_node, px}));
}

// False means another live node holds the name; nullopt means Redis could not be asked. Claiming a
// name this node already holds succeeds again.
std::optional<bool> ClusterDirectory::Claim(const std::string& room, std::string& error) {
    RedisResult r = m_redis.Command({"EVAL", kClaimScript, "1", kName + room, m_node, kNode});
    if (!r.ok()) {
        error = r.error;
        return std::nullopt;
    }
    return r.reply->integer == 1;
}

// HSET leaves the hash's expiry as it is; setting that is left to Beat.
std::string ClusterDirectory::Publish(const ListedRoom& room) {
    return ErrorOf(m_redis.Command({"HSET", kRooms + m_node, room.name, EncodeListed(room)}));
}

// The script compares the holder before deleting, because another node may have taken the name
// over after this node's key expired, and that claim must survive.
std::string ClusterDirectory::Release(const std::string& room) {
    return ErrorOf(m_redis.Command(
        {"EVAL", kReleaseScript, "2", kName + room, kRooms + m_node, m_node, room}));
}

std::optional<std::vector<ListedRoom>> ClusterDirectory::Rooms(std::string& error) {
    // The live nodes are those whose key has not expired.
    std::vector<std::string> nodes;
    std::string cursor = "0";
    // The cursor `0` both starts and ends a scan, so the test comes last. A batch may be empty
    // before the scan is over; the cursor alone decides.
    do {
        RedisResult r = m_redis.Command({"SCAN", cursor, "MATCH", kNode + "*", "COUNT", "1000"});
        if (!r.ok() || r.reply->items.size() != 2) {
            error = r.ok() ? "Redis: an unexpected SCAN reply" : r.error;
            return std::nullopt;
        }
        cursor = r.reply->items[0].text;
        for (const RedisReply& key : r.reply->items[1].items)
            nodes.push_back(key.text.substr(kNode.size()));
    } while (cursor != "0");
    std::vector<ListedRoom> rooms;
    for (const std::string& node : nodes) {
        RedisResult r = m_redis.Command({"HGETALL", kRooms + node});
        if (!r.ok()) {
            error = r.error;
            return std::nullopt;
        }
        const auto& items = r.reply->items;
        for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
            // A listing that does not decode is skipped, so one bad entry does not hide the other
            // rooms.
            if (auto room = DecodeListed(items[i].text, node, items[i + 1].text))
                rooms.push_back(std::move(*room));
        }
    }
    std::sort(rooms.begin(), rooms.end(),
              [](const ListedRoom& a, const ListedRoom& b) { return a.name < b.name; });
    return rooms;
}

std::optional<std::string> ClusterDirectory::WhereIs(const std::string& room, std::string& error) {
    auto holder = HolderOf(room, error);
    if (!holder)
        return std::nullopt;
    return holder->url;
}

// Nullopt stands for a Redis error, a default Holder for a name without a live holder. The two
// GETs are separate commands, so the answer may be outdated by the time it is used.
std::optional<ClusterDirectory::Holder> ClusterDirectory::HolderOf(const std::string& room,
                                                                   std::string& error) {
    RedisResult owner = m_redis.Command({"GET", kName + room});
    if (!owner.ok()) {
        error = owner.error;
        return std::nullopt;
    }
    if (owner.reply->kind != RedisReply::Kind::String)
        return Holder{};
    RedisResult url = m_redis.Command({"GET", kNode + owner.reply->text});
    if (!url.ok()) {
        error = url.error;
        return std::nullopt;
    }
    if (url.reply->kind != RedisReply::Kind::String)
        return Holder{};  // held by a node that has died
    return Holder{owner.reply->text, url.reply->text};
}

// Removes the listings alone: the node key and the claimed names stay, so WhereIs still finds this
// node's rooms.
std::string ClusterDirectory::Withdraw() {
    return ErrorOf(m_redis.Command({"DEL", kRooms + m_node}));
}

// The node key goes last, so the names stay claimed until each is released. A name claimed but not
// listed is missed by HKEYS, yet becomes free with the node key. An error on the way returns early
// and leaves that key to expire.
std::string ClusterDirectory::Leave() {
    RedisResult names = m_redis.Command({"HKEYS", kRooms + m_node});
    if (!names.ok())
        return names.error;
    for (const RedisReply& name : names.reply->items) {
        if (auto e = Release(name.text); !e.empty())
            return e;
    }
    return ErrorOf(m_redis.Command({"DEL", kNode + m_node, kRooms + m_node}));
}

}  // namespace fs::server::cluster
