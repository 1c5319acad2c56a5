#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/Messages.h"

namespace fs::protocol {

// The limits a service enforces. Every one has a safe default; the server takes them from its
// command line.
struct Limits {
    std::size_t maxMessageBytes = 64 * 1024;  // one incoming frame
    double messagesPerSecond = 50;            // sustained rate per connection
    double messageBurst = 100;                // messages allowed at once above the rate
    std::size_t maxRooms = 10000;             // rooms in the whole server
    std::size_t maxNameBytes = 64;            // room, lobby, player, method and property names
    std::size_t maxValueBytes = 32 * 1024;    // one property value (all its texts together)
    std::size_t maxProperties = 32;           // properties of one room or one player
    std::size_t maxPasswordBytes = 128;
    std::size_t maxFilterBytes = 1024;
    std::size_t maxBufferedCalls = 4096;       // buffered calls kept by one room
    std::size_t maxListedRooms = 500;          // entries of one room list
    std::size_t maxQueuedBytes = 1024 * 1024;  // outgoing bytes waiting for one slow client
    double idleTimeoutSeconds = 30;            // no traffic for this long: pinged, then dropped
    double rejoinSeconds = 60;  // a dropped seat of a server-run room is held this long
    double matchTimeScale = 1;  // game seconds per real second of a server-run room's match

    // Bytes below are as encoded on the wire (JSON, escapes included). Together they keep every
    // snapshot, its buffered calls and a room list within one client's queue (CheckLimits).
    std::size_t maxRoomPropsBytes = 192 * 1024;   // all properties of one room
    std::size_t maxPlayerPropsBytes = 48 * 1024;  // all properties of one player
    std::size_t maxBufferedBytes = 256 * 1024;    // the encoded calls one room keeps
    std::size_t maxListedBytes = 2 * 1024;        // the listed properties of one room in a list
    std::size_t maxListBytes = 128 * 1024;        // one room-list answer
    double listsPerSecond = 5;                    // room-list requests per connection
    double listBurst = 30;
    // What one member may have relayed to its room-mates (calls, property changes), in encoded
    // bytes: a sustained rate and a burst (at least one message). By default the bursts of three
    // room-mates together stay well within one reader's queue and their rates far below what a
    // reader takes, so a member that floods is refused, never its readers dropped.
    double relayBytesPerSecond = 64 * 1024;
    double relayBurstBytes = 192 * 1024;
};

// Why a set of limits cannot be served (a snapshot with its buffered calls, or a room list,
// could outgrow a client's queue); empty when they are consistent.
std::string CheckLimits(const Limits& limits);

// A refusal by a check: a code of errc and a message.
struct Refusal {
    std::string code;
    std::string message;
    bool fatal = true;  // the connection is closed after the error
};

// Checks one name (room, lobby, player, method, property key): not empty unless `allowEmpty`,
// at most maxNameBytes. Returns an empty message when it passes.
std::string CheckName(const Limits& limits, const std::string& what, std::string_view name,
                      bool allowEmpty = false);
// Checks a set of properties (count, key and value sizes).
std::string CheckProperties(const Limits& limits, const Properties& props);
std::string CheckChanges(const Limits& limits, const PropertyChanges& changes);
// The bytes of a value's texts (a number counts 8).
std::size_t ValueBytes(const Value& value);
// The bytes of a value, a text or a set of properties as the JSON codec writes them.
std::size_t WireBytes(const Value& value);
std::size_t WireBytes(const std::string& text);
std::size_t WireBytes(const Properties& props);
// The largest frame of the room messages that are not properties or calls (a player's name,
// ids and numbers), so that bounds on properties bound whole snapshots.
std::size_t SnapshotOverheadBytes(const Limits& limits);

}  // namespace fs::protocol
