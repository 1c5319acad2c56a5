#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Codec.h"
#include "protocol/RoomCore.h"
#include "protocol/RoomListing.h"
#include "server/Cluster.h"
#include "server/Metrics.h"
#include "server/RoomPlacement.h"
#include "server/match/ServerMatch.h"

namespace fs::server {

class Session;
class Directory;
namespace accounts {
class AccountService;
}

// A call for the members of a room, read by the sender's session: its `rpc` frame up to the
// sender (which the room stamps), with the method inside it.
struct RelayedCall {
    std::string frame;
    std::size_t methodAt = 0;
    std::size_t methodSize = 0;
    protocol::Target target = protocol::Target::All;
    int actor = 0;
};

// One room of the server. Its state lives in a RoomCore changed only on the room's executor
// (see SerialExecutor); every operation is dispatched there. Broadcasts are encoded once and
// the same buffer is queued on every receiving session. The room holds its members weakly: a
// session keeps the room it is in alive, never the other way round.
class Room : public std::enable_shared_from_this<Room> {
  public:
    // The room runs on the io_context of `place`, which it holds until it closes.
    Room(RoomPlacement::Booking place, Directory& directory, const protocol::Codec& codec,
         const protocol::Limits& limits, const protocol::CreateRoom& request, std::string owner);

    const std::string& name() const { return m_name; }
    // The io_context the room runs on.
    boost::asio::io_context& io() const { return m_io; }
    // The address of the connection that created the room.
    const std::string& owner() const { return m_owner; }
    // Fixed at creation, so readable from any thread.
    bool hasPassword() const { return m_hasPassword; }

    // The creator's entry, part of creating the room: only before the room is shared with
    // any other thread (the directory calls it while it adds the room).
    void EnterCreator(const std::shared_ptr<Session>& session, const std::string& userId,
                      protocol::PlayerSpec player);

    // Each of these runs on the room's executor; the session learns the outcome by message.
    void Enter(std::shared_ptr<Session> session, std::string userId, protocol::PlayerSpec player,
               std::string password);
    void Leave(std::shared_ptr<Session> session, bool inactive, bool tellLeaver);
    // The member's connection is gone: in a server-run room its seat is held for the grace
    // period (limits.rejoinSeconds) and given up after it; otherwise as Leave.
    void Drop(std::shared_ptr<Session> session);
    // Takes back the seat `seatKey` opens (a held one, or one whose connection this replaces),
    // or refuses as a join is refused (not_found).
    // With `sitsOut` the device has no table for the hand under way: the server's bot plays the
    // seat until the next deal.
    void Rejoin(std::shared_ptr<Session> session, std::string seatKey, protocol::PlayerSpec player,
                bool sitsOut);
    // The server is stopping: no timer of the room keeps it running (held seats end with it).
    void StopTimers();
    void Apply(std::shared_ptr<Session> session, protocol::ClientMessage message);
    // Relays a call to the members it targets, stamped with the sender's actor number.
    void Relay(std::shared_ptr<Session> session, RelayedCall call);

    // --- the directory's view, guarded by the directory's lock ---
    struct Listing {
        std::string lobby;
        bool visible = true;
        protocol::RoomListEntry entry;
        std::size_t bytes = 0;  // of the entry in an encoded room list, its comma included
    };
    Listing listing;
    // The listing as the cluster shares it.
    SharedListing Shared(const Listing& l) const {
        return {l.lobby, l.visible, m_owner, l.entry, l.bytes};
    }

  private:
    void Deliver(protocol::Outbox& out);
    void Answer(const std::shared_ptr<Session>& session, const protocol::Refusal& refusal);
    // The actor number of a member; for anyone else answers "not in a room" and gives nullopt.
    // On the room's executor.
    std::optional<int> ActorOf(Session& session);
    Listing MakeListing() const;
    void Publish();   // refreshes the listing in the directory
    void Close();     // the room emptied: out of the directory, refusing every later entry
    void ArmGrace();  // the timer of the earliest held seat's end of grace
    void Refuse(const std::shared_ptr<Session>& session, protocol::JoinFailure reason);

    // --- the match of a server-run room (m_match) ---
    // Sends what the match decided, closes the room once it has started, and arms its timer.
    void FlushMatch();
    void ArmMatch();
    // Settles a finished match for one seat's account and tells the seat what it got.
    void Settle(const SeatResult& result);
    // A member's call in a server-run room: checked by the match, then relayed (never
    // buffered) or refused and logged. `frame` is the call's rpc frame stamped with the sender,
    // when the caller has one.
    void SeatCall(const std::shared_ptr<Session>& session, int actor, const protocol::Call& call,
                  std::shared_ptr<const std::string> frame);

    boost::asio::io_context& m_io;
    RoomPlacement::Booking m_place;  // released when the room closes
    boost::asio::any_io_executor m_executor;
    bool m_inline;  // operations run at once (see RunOn)
    Directory& m_directory;
    const protocol::Codec& m_codec;
    std::string m_name;
    std::string m_owner;
    bool m_hasPassword;
    protocol::RoomCore m_core;
    std::map<int, std::weak_ptr<Session>> m_members;  // by actor
    std::map<const Session*, int> m_actors;
    std::vector<int> m_receivers;  // of the call being relayed, kept for its capacity
    bool m_closed = false;
    const protocol::Limits& m_limits;
    boost::asio::steady_timer m_grace;
    bool m_timersStopped = false;
    std::unique_ptr<ServerMatch> m_match;
    boost::asio::steady_timer m_matchTimer;
    bool m_matchClosed = false;  // the room was closed for the match's start
};

// The rooms of the server by name, and their listings for room lists.
class Directory {
  public:
    // `metrics` (may be null) counts rooms and members.
    Directory(const protocol::Limits& limits, std::size_t maxRoomsPerAddress,
              Metrics* metrics = nullptr)
        : m_limits(limits), m_maxRoomsPerAddress(maxRoomsPerAddress), m_metrics(metrics) {}

    enum class CreateOutcome { Created, NameTaken, ServerFull, AddressFull };
    // Adds a new room with its creator in it, in one step, unless the name is taken, the
    // server is full or `address` holds its maximum of rooms. The room runs on the io_context
    // of `place` (released when the room is not created). `request.player` is moved from.
    CreateOutcome Create(RoomPlacement::Booking place, const protocol::Codec& codec,
                         protocol::CreateRoom& request, const std::shared_ptr<Session>& creator,
                         const std::string& userId, const std::string& address,
                         std::shared_ptr<Room>& room);
    std::shared_ptr<Room> Find(const std::string& name);
    // Removes `room` if it is still the one under its name.
    void Remove(const Room& room);
    // The cluster the server's rooms are shared with (set before any room exists); null for
    // a server of its own.
    void SetCluster(Cluster* cluster) { m_cluster = cluster; }
    Cluster* cluster() const { return m_cluster; }
    // A name claimed in the cluster for a room that was not created: given up unless a room
    // of this server holds it.
    void Unclaim(const std::string& name);

    // One room-list answer: the visible rooms of `lobby` whose listed properties pass
    // `matches` and whose names hold `search`, in the order and page ChooseRoomList gives them
    // (`offset`, at most `maxRooms`, within `maxBytes` with `baseBytes` the answer without
    // rooms); `more` tells whether rooms follow. `others` (may be null) are the rooms of the
    // cluster's other nodes, listed with this server's own.
    template <typename Pred>
    std::vector<protocol::RoomListEntry> List(const std::string& lobby, std::string_view search,
                                              std::size_t offset, std::size_t maxRooms,
                                              std::size_t baseBytes, std::size_t maxBytes,
                                              Pred matches, bool& more,
                                              const SharedListings* others = nullptr) {
        std::vector<protocol::ListCandidate> candidates;
        if (others) {
            for (const SharedListing& l : *others) {
                if (l.lobby != lobby || !l.visible || !protocol::NameHolds(l.entry.name, search) ||
                    !matches(l.entry.props))
                    continue;
                candidates.push_back({&l.entry, l.owner, l.bytes});
            }
        }
        std::lock_guard lock(m_mutex);
        for (const auto& [name, room] : m_rooms) {
            const Room::Listing& l = room->listing;
            if (l.lobby != lobby || !l.visible || !protocol::NameHolds(name, search) ||
                !matches(l.entry.props))
                continue;
            candidates.push_back({&l.entry, room->owner(), l.bytes});
        }
        const protocol::ListPage page =
            protocol::ChooseRoomList(candidates, offset, maxRooms, baseBytes, maxBytes);
        std::vector<protocol::RoomListEntry> out;
        out.reserve(page.rooms.size());
        for (std::size_t i : page.rooms)
            out.push_back(*candidates[i].entry);
        more = page.more;
        return out;
    }
    // Stops every room's timers (Room::StopTimers).
    void StopTimers();
    std::size_t size();
    std::mutex& mutex() { return m_mutex; }
    // Counts in the server's metrics, when it has them.
    void Count(Metrics::Counter counter) {
        if (m_metrics)
            m_metrics->Add(counter);
    }

    // The server's account service (null without --accounts): server-run matches are settled
    // in it. Set before any room is made.
    accounts::AccountService* accounts = nullptr;

  private:
    const protocol::Limits& m_limits;
    const std::size_t m_maxRoomsPerAddress;
    Metrics* m_metrics;
    Cluster* m_cluster = nullptr;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Room>> m_rooms;
    std::map<std::string, std::size_t> m_roomsByAddress;
};

}  // namespace fs::server
