#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "server/cluster/RedisLink.h"

namespace fs::server::cluster {

// One room as the directory lists it: where it lives and what a room list shows of it.
struct ListedRoom {
    std::string name;
    std::string node;  // the id of the node holding it
    std::string lobby;
    std::string owner;  // the address of the connection that created it
    bool visible = true;
    std::string entry;  // the room's entry of a room list, encoded by the node
    std::size_t bytes = 0;
};

// The rooms of every node of a cluster, kept in Redis:
//   fs:node:<id>      the node's public URL, expiring unless the node beats in time;
//   fs:name:<room>    the id of the node that holds the room name;
//   fs:rooms:<id>     a hash of the node's rooms: name -> lobby, visible flag and entry.
// A name held by a node whose key has expired is free again, so a dead node's rooms leave the
// lobby and their names within one expiry. Every call is one blocking round trip (two for a
// list) and returns an error text instead of a value when Redis cannot be reached.
class ClusterDirectory {
  public:
    ClusterDirectory(RedisAddress address, std::string nodeId, std::string publicUrl,
                     std::chrono::milliseconds expiry, std::chrono::milliseconds timeout);

    const std::string& nodeId() const { return m_node; }
    // Says the node is alive for one more expiry; "" or the error. `wasAlive` (when given) tells
    // whether the node's key was still there: false after an expiry or a Redis that lost its
    // data, when the node's names and listings must be written again.
    std::string Beat(bool* wasAlive = nullptr);
    // Takes `room` for this node unless a live node holds it; nullopt (with `error`) when
    // Redis did not answer. Taking a name this node holds already succeeds.
    std::optional<bool> Claim(const std::string& room, std::string& error);
    // The listing of one of this node's rooms, new or changed.
    std::string Publish(const ListedRoom& room);
    // The room has ended: its listing and its name go.
    std::string Release(const std::string& room);
    // Every room of every live node, in name order; nullopt (with `error`) without Redis.
    std::optional<std::vector<ListedRoom>> Rooms(std::string& error);
    // The public URL of the live node holding `room`; "" when none does.
    std::optional<std::string> WhereIs(const std::string& room, std::string& error);
    struct Holder {
        std::string node;  // "" when no live node holds the name
        std::string url;
    };
    // The live node holding `room`, and its public URL.
    std::optional<Holder> HolderOf(const std::string& room, std::string& error);
    // Takes this node's listings out of room lists (its key and names stay).
    std::string Withdraw();
    // Leaves the cluster at once: the node's key, names and listings go.
    std::string Leave();

  private:
    RedisLink m_redis;
    std::string m_node;
    std::string m_url;
    std::chrono::milliseconds m_expiry;
};

// The listing of a room as the directory stores it, and back.
std::string EncodeListed(const ListedRoom& room);
std::optional<ListedRoom> DecodeListed(const std::string& name, const std::string& node,
                                       const std::string& stored);

}  // namespace fs::server::cluster
