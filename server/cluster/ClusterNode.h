#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "protocol/Codec.h"
#include "server/Cluster.h"
#include "server/cluster/ClusterDirectory.h"

namespace fs::server::cluster {

// A room server's node of a cluster on Redis (see ClusterDirectory), on a thread of its own so
// that no Redis round trip ever runs on a thread that serves connections. It beats every
// `beat`; when Redis cannot be reached it says so (Unreachable) and tries again every beat,
// while the node's rooms go on. Whenever its beat finds that Redis no longer held the node
// (Redis came back empty, or the node's key had expired), it writes every name and listing
// of its rooms again, so the directory is rebuilt without anyone asking.
class ClusterNode : public Cluster {
  public:
    struct Options {
        RedisAddress redis;
        std::string publicUrl;  // where clients reach this node (ws:// or wss://)
        std::string nodeId;     // unique among the nodes; the same for the node's whole life
        std::chrono::milliseconds expiry{3000};  // a node that stops beating is gone after it
        std::chrono::milliseconds beat{1000};
        std::chrono::milliseconds timeout{1000};  // of one Redis round trip
        // A room list may show other nodes' rooms as they stood this long before it was asked.
        std::chrono::milliseconds listFreshness{100};
        std::function<void()> onRedisError;           // counts an error (may be empty)
        std::function<void(const std::string&)> log;  // one line (may be empty)
    };
    ClusterNode(Options options, const protocol::Codec& codec);
    // Leaves the cluster (see Leave) and ends the thread.
    ~ClusterNode() override;

    // Starts the thread; the first beat follows at once.
    void Start();
    // Takes the node's rooms out of room lists from now on, keeping their names (a draining
    // node). Any thread.
    void Withdraw();
    // Leaves the cluster: the node's key, names and listings go, and the thread ends. Waits
    // for it (at most about one Redis timeout per command). Any thread but the node's own.
    void Leave();

    std::string Unreachable() const override;
    void Claim(std::string room, std::function<void(Placement)> done) override;
    void Locate(std::string room, std::function<void(Placement)> done) override;
    void Others(
        std::function<void(std::shared_ptr<const SharedListings>, std::string)> done) override;
    void Listed(SharedListing listing) override;
    void Ended(const std::string& room) override;

    const std::string& nodeId() const { return m_options.nodeId; }

  private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        Clock::time_point asked;
        std::function<void()> run;
    };
    void Run();
    void Push(std::function<void()> run);
    void Beat();
    // Writes the changes of listings queued since the last flush; false when Redis failed.
    bool Flush();
    // Every name and listing of the node's rooms, written again.
    void Rebuild();
    void Failed(const std::string& error);
    bool Reached(const std::string& error);  // true when `error` is empty
    void Log(const std::string& line);
    Placement ClaimNow(const std::string& room);
    Placement LocateNow(const std::string& room);
    void AnswerOthers(
        Clock::time_point asked,
        const std::function<void(std::shared_ptr<const SharedListings>, std::string)>& done);
    ListedRoom ToListed(const SharedListing& listing) const;
    std::optional<SharedListing> FromListed(const ListedRoom& room) const;

    Options m_options;
    const protocol::Codec& m_codec;
    ClusterDirectory m_directory;  // the node's thread only
    std::size_t m_emptyListBytes;  // of an encoded room list without rooms

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::map<std::string, ListedRoom> m_rooms;  // the node's rooms, as listed
    std::set<std::string> m_changed;            // names whose listing changed since a flush
    std::string m_unreachable = "the cluster has not been reached yet";
    bool m_withdrawn = false;
    bool m_stop = false;
    std::thread m_thread;

    // The node's thread only.
    std::shared_ptr<const SharedListings> m_others;
    Clock::time_point m_othersAt{};
    Clock::time_point m_nextBeat{};
};

}  // namespace fs::server::cluster
