/*
 * Keeps one server's rooms registered in a Redis directory and answers questions about room names
 * and other nodes' rooms. Claims, lookups and listing changes are only queued under m_mutex:
 * questions as jobs, changes as names in m_changed. The loop in Run takes them up on the node's
 * own thread, makes the blocking Redis calls and runs the callbacks there. A non-empty
 * m_unreachable marks Redis as lost and holds listing changes back until a beat succeeds and
 * Rebuild has written the rooms again. Leave ends that thread first and only then uses the
 * directory itself.
 */
#include "server/cluster/ClusterNode.h"

#include <utility>
#include <vector>

namespace fs::server::cluster {

namespace p = protocol;

// The directory is built from m_options, not from the parameter, which has been moved from by
// then. The codec is kept by reference and must outlive the node.
ClusterNode::ClusterNode(Options options, const p::Codec& codec)
    : m_options(std::move(options)),
      m_codec(codec),
      m_directory(m_options.redis, m_options.nodeId, m_options.publicUrl, m_options.expiry,
                  m_options.timeout),
      m_emptyListBytes(codec.Encode(p::RoomList{}).size()) {}

// Joins the thread before the members it uses are destroyed; after an earlier Leave there is
// nothing left to do.
ClusterNode::~ClusterNode() {
    Leave();
}

void ClusterNode::Start() {
    m_thread = std::thread([this] { Run(); });
}

void ClusterNode::Log(const std::string& line) {
    if (m_options.log)
        m_options.log("cluster: " + line);
}

std::string ClusterNode::Unreachable() const {
    std::lock_guard lock(m_mutex);
    return m_unreachable;
}

void ClusterNode::Push(std::function<void()> run) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back({Clock::now(), std::move(run)});
    }
    m_wake.notify_one();
}

// `done` runs on the node's thread, so a slow callback delays the beats, flushes and jobs behind
// it.
void ClusterNode::Claim(std::string room, std::function<void(Placement)> done) {
    Push([this, room = std::move(room), done = std::move(done)] { done(ClaimNow(room)); });
}

void ClusterNode::Locate(std::string room, std::function<void(Placement)> done) {
    Push([this, room = std::move(room), done = std::move(done)] { done(LocateNow(room)); });
}

void ClusterNode::Others(
    std::function<void(std::shared_ptr<const SharedListings>, std::string)> done) {
    // Taken before queueing, so AnswerOthers measures freshness from the moment of the question,
    // not from when its job gets its turn.
    const Clock::time_point asked = Clock::now();
    Push([this, asked, done = std::move(done)] { AnswerOthers(asked, done); });
}

void ClusterNode::Listed(SharedListing listing) {
    ListedRoom room = ToListed(listing);
    {
        std::lock_guard lock(m_mutex);
        auto it = m_rooms.find(room.name);
        if (it != m_rooms.end() && it->second.entry == room.entry &&
            it->second.lobby == room.lobby && it->second.visible == room.visible)
            return;  // a change of what no list shows (properties not listed, calls)
        // The name is recorded first, because the next line moves `room` away.
        m_changed.insert(room.name);
        m_rooms[room.name] = std::move(room);
    }
    m_wake.notify_one();
}

void ClusterNode::Ended(const std::string& room) {
    {
        std::lock_guard lock(m_mutex);
        m_rooms.erase(room);
        // A changed name without an entry in m_rooms is what tells Flush and Rebuild to release
        // it.
        m_changed.insert(room);
    }
    m_wake.notify_one();
}

void ClusterNode::Withdraw() {
    Push([this] {
        {
            std::lock_guard lock(m_mutex);
            // Set ahead of the Redis call, so that later flushes and rebuilds publish nothing even
            // if the call fails.
            m_withdrawn = true;
        }
        Reached(m_directory.Withdraw());
    });
}

void ClusterNode::Leave() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stop)
            return;
        m_stop = true;
    }
    m_wake.notify_one();
    // Not joinable when Start was never called; m_unreachable then still has its initial text, and
    // no Redis call follows.
    if (m_thread.joinable())
        m_thread.join();
    // The thread has ended: the directory is this thread's now.
    std::vector<std::string> names;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [name, room] : m_rooms)
            names.push_back(name);
        if (!m_unreachable.empty())
            return;  // nothing to tell; the node's key expires by itself
    }
    for (const std::string& name : names) {
        // Stops at the first failure, so a lost Redis does not cost a wait for every remaining
        // room.
        if (!Reached(m_directory.Release(name)))
            return;
    }
    if (Reached(m_directory.Leave()))
        Log("node " + m_options.nodeId + " left");
}

ListedRoom ClusterNode::ToListed(const SharedListing& listing) const {
    ListedRoom room;
    room.name = listing.entry.name;
    room.node = m_options.nodeId;
    room.lobby = listing.lobby;
    room.owner = listing.owner;
    room.visible = listing.visible;
    // The entry is stored as a whole one-room list message, which FromListed on another node can
    // decode with the ordinary codec.
    room.entry = m_codec.Encode(p::RoomList{"", {listing.entry}});
    return room;
}

std::optional<SharedListing> ClusterNode::FromListed(const ListedRoom& room) const {
    p::Decoded<p::ServerMessage> decoded = m_codec.DecodeServer(room.entry);
    const auto* list = decoded.ok() ? std::get_if<p::RoomList>(&*decoded.message) : nullptr;
    // Entries come from other nodes, so anything but exactly one room of the expected name is
    // refused. The size check keeps the unsigned subtraction below from wrapping around.
    if (!list || list->rooms.size() != 1 || list->rooms[0].name != room.name ||
        room.entry.size() < m_emptyListBytes)
        return std::nullopt;
    SharedListing out;
    out.lobby = room.lobby;
    out.visible = room.visible;
    out.owner = room.owner;
    out.entry = list->rooms[0];
    // The room's share of a list: with an empty list of 40 bytes and an entry of 240, it is 201.
    out.bytes = room.entry.size() - m_emptyListBytes + 1;
    return out;
}

// Each pass does one thing, in the order beat, listing changes, one job, and then looks at
// everything again, m_stop included. The lock is released around the work because the calls block
// on Redis and take m_mutex themselves.
void ClusterNode::Run() {
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (Clock::now() >= m_nextBeat) {
            lock.unlock();
            Beat();
            lock.lock();
            continue;
        }
        // Listing changes go out before the next job, so a name a room gave up is free before
        // a claim that came after it.
        if (!m_changed.empty() && m_unreachable.empty()) {
            lock.unlock();
            Flush();
            lock.lock();
            continue;
        }
        if (!m_jobs.empty()) {
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job.run();
            lock.lock();
            continue;
        }
        // Work is queued under the same mutex, so nothing can slip in unseen between the checks
        // above and this wait.
        m_wake.wait_until(lock, m_nextBeat);
    }
}

// Logs only the step from reachable to lost, while every error is counted. Since m_unreachable
// starts non-empty, failures before the first success are not logged.
void ClusterNode::Failed(const std::string& error) {
    if (m_options.onRedisError)
        m_options.onRedisError();
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        first = m_unreachable.empty();
        m_unreachable = error;
    }
    if (first)
        Log("lost: " + error);
}

bool ClusterNode::Reached(const std::string& error) {
    if (error.empty())
        return true;
    Failed(error);
    return false;
}

void ClusterNode::Beat() {
    // Set before the round trip, so a failed beat is retried after a full interval and not at
    // once. With a beat of 1000 ms and a round trip of 300 ms, the next is due 700 ms after this
    // one returns.
    m_nextBeat = Clock::now() + m_options.beat;
    bool wasAlive = false;
    if (!Reached(m_directory.Beat(&wasAlive)))
        return;
    // A successful beat does not clear m_unreachable; only a completed Rebuild does. A failure in
    // a job or a flush therefore also leads to a rebuild at the next beat.
    bool reached = false;
    {
        std::lock_guard lock(m_mutex);
        reached = m_unreachable.empty();
    }
    // A node Redis had forgotten, or one that could not reach it for a while, writes its
    // rooms again.
    if (!wasAlive || !reached)
        Rebuild();
}

// Copies the current state of each changed name under the lock and writes it without the lock.
// Several changes of one room between flushes become a single write of the latest.
bool ClusterNode::Flush() {
    std::vector<std::pair<std::string, std::optional<ListedRoom>>> changes;
    bool withdrawn = false;
    {
        std::lock_guard lock(m_mutex);
        for (const std::string& name : m_changed) {
            auto it = m_rooms.find(name);
            changes.emplace_back(
                name, it == m_rooms.end() ? std::nullopt : std::optional<ListedRoom>(it->second));
        }
        m_changed.clear();
        withdrawn = m_withdrawn;
    }
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const auto& [name, room] = changes[i];
        std::string error;
        if (!room) {
            error = m_directory.Release(name);
        } else if (!withdrawn) {
            error = m_directory.Publish(*room);
        }
        if (!error.empty()) {
            // What was not written goes out once Redis is back (see Rebuild).
            {
                std::lock_guard lock(m_mutex);
                // The failed change itself, at index i, goes back too; those before it are done.
                for (std::size_t k = i; k < changes.size(); ++k)
                    m_changed.insert(changes[k].first);
            }
            Failed(error);
            return false;
        }
    }
    return true;
}

void ClusterNode::Rebuild() {
    std::map<std::string, ListedRoom> rooms;
    std::set<std::string> changed;
    bool withdrawn = false;
    {
        std::lock_guard lock(m_mutex);
        rooms = m_rooms;
        changed = std::move(m_changed);
        m_changed.clear();
        withdrawn = m_withdrawn;
    }
    // Puts back every name taken, merged with those changed meanwhile; names already released are
    // then released again on the next try.
    auto giveBack = [&] {
        std::lock_guard lock(m_mutex);
        m_changed.insert(changed.begin(), changed.end());
    };
    for (const std::string& name : changed) {
        // Only ended rooms are released here; a changed room that still exists is written by the
        // loop below.
        if (rooms.count(name) == 0 && !Reached(m_directory.Release(name)))
            return giveBack();
    }
    std::size_t listed = 0;
    for (const auto& [name, room] : rooms) {
        std::string error;
        // The name is claimed before the listing is published, since another node may have taken
        // it while this node's key was gone.
        const std::optional<bool> claimed = m_directory.Claim(name, error);
        if (!claimed) {
            Failed(error);
            return giveBack();
        }
        if (!*claimed) {
            Log("room " + name + " goes on, but another node holds its name now: not listed");
            continue;
        }
        if (!withdrawn && !Reached(m_directory.Publish(room)))
            return giveBack();
        ++listed;
    }
    bool was = false;
    {
        std::lock_guard lock(m_mutex);
        was = !m_unreachable.empty();
        // Cleared only after everything is written, which lets Run flush changes again.
        m_unreachable.clear();
    }
    if (was) {
        Log("node " + m_options.nodeId + " at " + m_options.publicUrl + " in the cluster, " +
            std::to_string(listed) + " rooms listed");
    }
}

// Asks who holds the name only after a claim is refused. Two refusals, each followed by finding no
// live holder, end as Taken instead of looping on.
Placement ClusterNode::ClaimNow(const std::string& room) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string error;
        const std::optional<bool> claimed = m_directory.Claim(room, error);
        if (!claimed) {
            Failed(error);
            return {Placement::Kind::Unreachable, "", error};
        }
        if (*claimed)
            return {Placement::Kind::Here, "", ""};
        auto holder = m_directory.HolderOf(room, error);
        if (!holder) {
            Failed(error);
            return {Placement::Kind::Unreachable, "", error};
        }
        if (!holder->node.empty())
            return {Placement::Kind::Elsewhere, holder->url, ""};
        // Its holder died between the two questions: once more.
    }
    return {Placement::Kind::Taken, "", ""};
}

Placement ClusterNode::LocateNow(const std::string& room) {
    std::string error;
    auto holder = m_directory.HolderOf(room, error);
    if (!holder) {
        Failed(error);
        return {Placement::Kind::Unreachable, "", error};
    }
    if (holder->node.empty())
        return {Placement::Kind::Nowhere, "", ""};
    if (holder->node == m_options.nodeId)
        return {Placement::Kind::Here, "", ""};
    return {Placement::Kind::Elsewhere, holder->url, ""};
}

void ClusterNode::AnswerOthers(
    Clock::time_point asked,
    const std::function<void(std::shared_ptr<const SharedListings>, std::string)>& done) {
    // With a freshness of 100 ms, a list read at 1000 serves questions asked up to 1100, including
    // those queued while it was being read.
    if (m_others && m_othersAt + m_options.listFreshness >= asked)
        return done(m_others, "");
    // The list is dated from before the round trip, so its age is never understated.
    const Clock::time_point reading = Clock::now();
    std::string error;
    auto rooms = m_directory.Rooms(error);
    if (!rooms) {
        Failed(error);
        return done(nullptr, error);
    }
    auto others = std::make_shared<SharedListings>();
    for (const ListedRoom& room : *rooms) {
        if (room.node == m_options.nodeId)
            continue;  // this node's rooms are listed from its own directory
        if (auto listing = FromListed(room))
            others->push_back(std::move(*listing));
    }
    // A new list replaces the pointer and leaves the old one untouched, so callers may go on
    // reading what they were given.
    m_others = std::move(others);
    m_othersAt = reading;
    done(m_others, "");
}

}  // namespace fs::server::cluster
