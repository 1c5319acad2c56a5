#include "server/cluster/ClusterDirectory.h"

#include <algorithm>

namespace fs::server::cluster {

namespace {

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

std::string EncodeListed(const ListedRoom& room) {
    // lobby length, ':', lobby, visible flag, entry: no separator can be confused with content.
    return std::to_string(room.lobby.size()) + ":" + room.lobby + (room.visible ? "1" : "0") +
           room.entry;
}

std::optional<ListedRoom> DecodeListed(const std::string& name, const std::string& node,
                                       const std::string& stored) {
    const std::size_t colon = stored.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 6)
        return std::nullopt;
    std::size_t lobbySize = 0;
    for (std::size_t i = 0; i < colon; ++i) {
        if (stored[i] < '0' || stored[i] > '9')
            return std::nullopt;
        lobbySize = lobbySize * 10 + static_cast<std::size_t>(stored[i] - '0');
    }
    if (stored.size() < colon + 1 + lobbySize + 1)
        return std::nullopt;
    ListedRoom room;
    room.name = name;
    room.node = node;
    room.lobby = stored.substr(colon + 1, lobbySize);
    const char visible = stored[colon + 1 + lobbySize];
    if (visible != '0' && visible != '1')
        return std::nullopt;
    room.visible = visible == '1';
    room.entry = stored.substr(colon + 2 + lobbySize);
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

std::string ClusterDirectory::Beat() {
    const std::string px = std::to_string(m_expiry.count());
    if (auto e = ErrorOf(m_redis.Command({"SET", kNode + m_node, m_url, "PX", px})); !e.empty())
        return e;
    // The listings of a node that stops beating go with it.
    return ErrorOf(m_redis.Command({"PEXPIRE", kRooms + m_node, px}));
}

std::optional<bool> ClusterDirectory::Claim(const std::string& room, std::string& error) {
    RedisResult r = m_redis.Command({"EVAL", kClaimScript, "1", kName + room, m_node, kNode});
    if (!r.ok()) {
        error = r.error;
        return std::nullopt;
    }
    return r.reply->integer == 1;
}

std::string ClusterDirectory::Publish(const ListedRoom& room) {
    return ErrorOf(m_redis.Command({"HSET", kRooms + m_node, room.name, EncodeListed(room)}));
}

std::string ClusterDirectory::Release(const std::string& room) {
    return ErrorOf(m_redis.Command(
        {"EVAL", kReleaseScript, "2", kName + room, kRooms + m_node, m_node, room}));
}

std::optional<std::vector<ListedRoom>> ClusterDirectory::Rooms(std::string& error) {
    // The live nodes are those whose key has not expired.
    std::vector<std::string> nodes;
    std::string cursor = "0";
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
            if (auto room = DecodeListed(items[i].text, node, items[i + 1].text))
                rooms.push_back(std::move(*room));
        }
    }
    std::sort(rooms.begin(), rooms.end(),
              [](const ListedRoom& a, const ListedRoom& b) { return a.name < b.name; });
    return rooms;
}

std::optional<std::string> ClusterDirectory::WhereIs(const std::string& room, std::string& error) {
    RedisResult owner = m_redis.Command({"GET", kName + room});
    if (!owner.ok()) {
        error = owner.error;
        return std::nullopt;
    }
    if (owner.reply->kind != RedisReply::Kind::String)
        return std::string();
    RedisResult url = m_redis.Command({"GET", kNode + owner.reply->text});
    if (!url.ok()) {
        error = url.error;
        return std::nullopt;
    }
    return url.reply->kind == RedisReply::Kind::String ? url.reply->text : std::string();
}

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
