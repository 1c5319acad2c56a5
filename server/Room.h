#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "protocol/Codec.h"
#include "protocol/RoomCore.h"

namespace fs::server {

class Session;
class Directory;

// One room of the server. Its state lives in a RoomCore changed only on the room's strand;
// every operation is posted there. Broadcasts are encoded once and the same buffer is queued
// on every receiving session. The room holds its members weakly: a session keeps the room it
// is in alive, never the other way round.
class Room : public std::enable_shared_from_this<Room> {
  public:
    Room(boost::asio::io_context& io, Directory& directory, const protocol::Codec& codec,
         const protocol::Limits& limits, const protocol::CreateRoom& request, std::string owner);

    const std::string& name() const { return m_name; }
    // The address of the connection that created the room.
    const std::string& owner() const { return m_owner; }
    // Fixed at creation, so readable from any thread.
    bool hasPassword() const { return m_hasPassword; }

    // The creator's entry, part of creating the room: only before the room is shared with
    // any other thread (the directory calls it while it adds the room).
    void EnterCreator(const std::shared_ptr<Session>& session, const std::string& userId,
                      protocol::PlayerSpec player);

    // Each of these posts to the room's strand; the session learns the outcome by message.
    void Enter(std::shared_ptr<Session> session, std::string userId, protocol::PlayerSpec player,
               std::string password);
    void Leave(std::shared_ptr<Session> session, bool inactive, bool tellLeaver);
    void Apply(std::shared_ptr<Session> session, protocol::ClientMessage message);

    // --- the directory's view, guarded by the directory's lock ---
    struct Listing {
        std::string lobby;
        bool visible = true;
        protocol::RoomListEntry entry;
        std::size_t bytes = 0;  // of the entry in an encoded room list, its comma included
    };
    Listing listing;

  private:
    void Deliver(protocol::Outbox& out);
    Listing MakeListing() const;
    void Publish();  // refreshes the listing in the directory
    void Close();    // the room emptied: out of the directory, refusing every later entry

    boost::asio::strand<boost::asio::io_context::executor_type> m_strand;
    Directory& m_directory;
    const protocol::Codec& m_codec;
    std::string m_name;
    std::string m_owner;
    bool m_hasPassword;
    protocol::RoomCore m_core;
    std::map<int, std::weak_ptr<Session>> m_members;  // by actor
    std::map<const Session*, int> m_actors;
    bool m_closed = false;
};

// The rooms of the server by name, and their listings for room lists.
class Directory {
  public:
    explicit Directory(const protocol::Limits& limits, std::size_t maxRoomsPerAddress)
        : m_limits(limits), m_maxRoomsPerAddress(maxRoomsPerAddress) {}

    enum class CreateOutcome { Created, NameTaken, ServerFull, AddressFull };
    // Adds a new room with its creator in it, in one step, unless the name is taken, the
    // server is full or `address` holds its maximum of rooms. `request.player` is moved from.
    CreateOutcome Create(boost::asio::io_context& io, const protocol::Codec& codec,
                         protocol::CreateRoom& request, const std::shared_ptr<Session>& creator,
                         const std::string& userId, const std::string& address,
                         std::shared_ptr<Room>& room);
    std::shared_ptr<Room> Find(const std::string& name);
    // Removes `room` if it is still the one under its name.
    void Remove(const Room& room);

    // One room-list answer: the visible rooms of `lobby` whose listed properties pass
    // `matches`, in name order, at most `maxRooms`, ending before the first room that would
    // take the encoded answer (`baseBytes` without rooms) past `maxBytes`.
    template <typename Pred>
    std::vector<protocol::RoomListEntry> List(const std::string& lobby, std::size_t maxRooms,
                                              std::size_t baseBytes, std::size_t maxBytes,
                                              Pred matches) {
        std::vector<protocol::RoomListEntry> out;
        std::size_t bytes = baseBytes;
        std::lock_guard lock(m_mutex);
        for (const auto& [name, room] : m_rooms) {
            if (out.size() >= maxRooms)
                break;
            const Room::Listing& l = room->listing;
            if (l.lobby != lobby || !l.visible || !matches(l.entry.props))
                continue;
            if (bytes + l.bytes > maxBytes)
                break;
            bytes += l.bytes;
            out.push_back(l.entry);
        }
        return out;
    }
    std::size_t size();
    std::mutex& mutex() { return m_mutex; }

  private:
    const protocol::Limits& m_limits;
    const std::size_t m_maxRoomsPerAddress;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Room>> m_rooms;
    std::map<std::string, std::size_t> m_roomsByAddress;
};

}  // namespace fs::server
