#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/Types.h"

namespace fs::server {

// One room as a room list shows it, with what the list's order needs: the lobby, the visible
// flag, the address that created it and the bytes of its entry in an encoded room list (its
// comma included).
struct SharedListing {
    std::string lobby;
    bool visible = true;
    std::string owner;
    protocol::RoomListEntry entry;  // entry.name is the room's name
    std::size_t bytes = 0;
};
using SharedListings = std::vector<SharedListing>;

// Where a room name stands in the cluster.
struct Placement {
    enum class Kind {
        Here,         // this node holds the name
        Elsewhere,    // another live node holds it: `url` is where to go
        Taken,        // held, but by nobody that can be named now
        Nowhere,      // no live node holds it
        Unreachable,  // the cluster could not be asked: `error` says why
    };
    Kind kind = Kind::Nowhere;
    std::string url;
    std::string error;
};

// The node's part in a cluster of servers that share one lobby: room names unique across the
// nodes, every node's listings in every room list, and where a room lives. The room server
// knows it only through this interface (server/cluster holds the one made on Redis). Calls
// that need an answer take a callback, run on the cluster's own thread; the others return at
// once and are carried out in their order.
class Cluster {
  public:
    virtual ~Cluster() = default;

    // "" while the node reaches its cluster; otherwise why not. Any thread.
    virtual std::string Unreachable() const = 0;
    // For a room about to be created here: Here when this node holds the name now, Elsewhere
    // or Taken when another node does, Unreachable.
    virtual void Claim(std::string room, std::function<void(Placement)> done) = 0;
    // For a join of a room this node does not have: Elsewhere, Here (held here, but not a room
    // any more), Nowhere or Unreachable.
    virtual void Locate(std::string room, std::function<void(Placement)> done) = 0;
    // The listings of every other live node's rooms, as they stood at most a moment before the
    // request; null with the reason when the cluster could not be read.
    virtual void Others(
        std::function<void(std::shared_ptr<const SharedListings>, std::string)> done) = 0;
    // A room of this node, new or changed (the last call for a name wins).
    virtual void Listed(SharedListing listing) = 0;
    // A room of this node has ended, or a claimed name was not used: the name goes.
    virtual void Ended(const std::string& room) = 0;
};

}  // namespace fs::server
