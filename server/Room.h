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
// on every receiving session.
class Room : public std::enable_shared_from_this<Room> {
  public:
    Room(boost::asio::io_context& io, Directory& directory, const protocol::Codec& codec,
         const protocol::Limits& limits, std::string name, std::string lobby,
         protocol::RoomOptions options);

    const std::string& name() const { return m_name; }

    // Each of these posts to the room's strand; the session learns the outcome by message.
    void Enter(std::shared_ptr<Session> session, std::string userId, protocol::PlayerSpec player,
               std::string password, bool create);
    void Leave(std::shared_ptr<Session> session, bool inactive, bool tellLeaver);
    void Apply(std::shared_ptr<Session> session, protocol::ClientMessage message);

    // --- the directory's view, guarded by the directory's lock ---
    struct Listing {
        std::string lobby;
        bool visible = true;
        protocol::RoomListEntry entry;
    };
    Listing listing;

  private:
    void Deliver(protocol::Outbox& out);
    void Publish();  // refreshes the listing in the directory
    void Close();    // the room emptied: out of the directory, refusing every later entry

    boost::asio::strand<boost::asio::io_context::executor_type> m_strand;
    Directory& m_directory;
    const protocol::Codec& m_codec;
    std::string m_name;
    protocol::RoomCore m_core;
    std::map<int, std::shared_ptr<Session>> m_members;  // by actor
    std::map<const Session*, int> m_actors;
    bool m_closed = false;
};

// The rooms of the server by name, and their listings for room lists.
class Directory {
  public:
    explicit Directory(const protocol::Limits& limits) : m_limits(limits) {}

    enum class CreateOutcome { Created, NameTaken, ServerFull };
    // Adds a new room unless the name is taken or the server is full.
    CreateOutcome Create(boost::asio::io_context& io, const protocol::Codec& codec,
                         const protocol::CreateRoom& request, std::shared_ptr<Room>& room);
    std::shared_ptr<Room> Find(const std::string& name);
    // Removes `room` if it is still the one under its name.
    void Remove(const Room& room);
    // The visible rooms of `lobby` whose listed properties pass `matches`, by name.
    template <typename Pred>
    std::vector<protocol::RoomListEntry> List(const std::string& lobby, std::size_t max,
                                              Pred matches) {
        std::vector<protocol::RoomListEntry> out;
        std::lock_guard lock(m_mutex);
        for (const auto& [name, room] : m_rooms) {
            if (out.size() >= max)
                break;
            const Room::Listing& l = room->listing;
            if (l.lobby == lobby && l.visible && matches(l.entry.props))
                out.push_back(l.entry);
        }
        return out;
    }
    std::size_t size();
    std::mutex& mutex() { return m_mutex; }

  private:
    const protocol::Limits& m_limits;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Room>> m_rooms;
};

}  // namespace fs::server
