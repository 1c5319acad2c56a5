#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/LobbyFilter.h"
#include "protocol/Messages.h"
#include "protocol/RateLimiter.h"
#include "server/Cluster.h"
#include "server/FrameMeter.h"
#include "server/IdleWatch.h"
#include "server/RoomPlacement.h"

namespace fs::server {

class Room;
class RoomServer;
namespace accounts {
class AccountLink;
}

using Frame = std::shared_ptr<const std::string>;

// One client connection. Everything of it runs on its own serial executor (the executor of its
// stream, see SerialExecutor): reading and decoding, the lobby, and the queue of outgoing
// frames. Every frame queued while a write is in flight goes out in the next write, framed here
// and written in one piece beneath the WebSocket layer (see FrameMeter), one write in flight
// at a time. Room operations are dispatched to the
// room's executor; a `call` goes there as its `rpc` frame, read without decoding its
// arguments.
//
// Deadlines: the upgrade and `hello` must come within the hello timeout; a message, once its
// first frame has arrived, must complete within the frame timeout; once the server decides
// to close, the client has the close timeout to answer before the connection is cut. Every
// frame the client sends (pings, pongs and continuations too) is counted by the rate limit.
class Session : public std::enable_shared_from_this<Session>, private FrameListener {
  public:
    // `io` is the io_context the socket starts on. On an io_context of one thread, the
    // connection moves to the io_context of a room it joins or creates on another one (see
    // MoveHome and RoomPlacement), so that the room's deliveries to it stay on one event loop.
    Session(boost::asio::ip::tcp::socket socket, RoomServer& server, boost::asio::io_context& io);
    Session(boost::asio::ip::tcp::socket socket, RoomServer& server);
    ~Session();

    // Runs the TLS handshake when the server speaks TLS, then the WebSocket one, then reads.
    void Start();

    // --- callable from any thread ---
    // Queues an encoded frame. A client whose queue outgrows the limit is dropped.
    void Deliver(Frame frame);
    // A join that the room refused for `reason`; `frame` is the refusal.
    void EnterFailed(std::shared_ptr<Room> room, protocol::JoinFailure reason, Frame frame);
    // Sends an error and closes the connection.
    void Refuse(std::string code, std::string message);
    // The server is stopping: tells the client and closes with "going away"; a connection
    // that has not completed its upgrade is ended at once.
    void Shutdown();

    const std::string& userId() const { return m_userId; }
    // The account this connection is signed in to (0: none); any thread.
    std::int64_t SignedInAccount();
    boost::asio::any_io_executor executor() {
        return m_inline ? boost::asio::any_io_executor(m_home.load()->get_executor())
                        : m_ws.get_executor();
    }
    // The client's IP address, as text.
    const std::string& address() const { return m_address; }

  private:
    // The client's first bytes have come (or the wait failed): the TLS handshake.
    void StartTls(boost::beast::error_code ec);
    void Accept();  // the WebSocket upgrade
    void OnAccepted(boost::beast::error_code ec);
    void ReadNext();
    void OnRead(boost::beast::error_code ec, std::size_t bytes);
    void Handle(protocol::ClientMessage& message);
    void Relay(std::string_view text);
    void OnFrame(int opcode, bool fin) override;
    void OnReadDone(bool messageOpen) override;
    void ArmDeadline(double seconds);
    void ArmFrameDeadline(std::chrono::steady_clock::time_point deadline);
    // Whether the connection runs on `at` (a wait armed there that ends after the connection
    // moved away has nothing to say); always true on an io_context of several threads.
    bool AtHome(const boost::asio::io_context* at) const;
    // Runs `f` on the connection's executor, following it if it moved meanwhile (any thread).
    template <typename F>
    void Post(F&& f);
    // Whether the connection can move to `to` now: both run on one thread each, and nothing of
    // the connection is in flight but waits (no read, write or ping).
    bool Movable(boost::asio::io_context& to) const;
    // Moves the socket and the timers onto m_moveTo, then runs m_afterMove there and reads on.
    // Called at the end of a read's handler, in place of reading on, when the message it
    // brought asked for the move (and Movable held); nothing of the connection is touched on
    // this thread afterwards.
    void MoveHome();
    // The join of `room` (found by name), with the password wait or the seat's key.
    void EnterRoom(std::shared_ptr<Room> room, protocol::JoinRoom join);
    // Checks at `at` whether the client has been silent (see IdleWatch): pings it, or drops it
    // with an `error` and a close frame that say why.
    void WatchIdle(std::chrono::steady_clock::time_point at);
    // A room list of this server's rooms and `others` (the cluster's other nodes'; may be null).
    void AnswerList(const protocol::ListRooms& m, const protocol::LobbyFilter& filter,
                    const SharedListings* others);
    // Creates the room: in a cluster once its name is claimed (CreateInCluster), else at once
    // (CreateHere).
    void Create(protocol::CreateRoom& m);
    // Creates the room in this server, on the connection's thread (its name claimed in the
    // cluster first, if any), with the place booked for it in m_booking.
    void CreateHere(protocol::CreateRoom& m);
    // --- a node of a cluster (SessionCluster.cpp) ---
    // The list once the other nodes' rooms are read.
    void ListInCluster(protocol::ListRooms m, std::shared_ptr<const protocol::LobbyFilter> filter);
    // The create once the name is claimed, or a redirect to the node that holds it.
    void CreateInCluster(protocol::CreateRoom m);
    // A join of a room this node does not have: a redirect to the node that holds it, or
    // not_found.
    void LocateInCluster(protocol::JoinRoom m);
    // Runs `f` on this session's executor unless the connection is closing by then.
    template <typename F>
    void Resume(F&& f);
    // Answers a create (`create`) or join with a refusal, counted in the metrics.
    void RefuseJoin(bool create, protocol::JoinFailure reason, std::string detail);
    void JoinAfter(double delay, std::shared_ptr<Room> room, protocol::JoinRoom join);
    // Hands a frame that is an account request to the account link; false for any other frame.
    bool HandleAccountFrame(const std::string& text);
    void Queue(Frame frame);
    void WriteNext();
    void OnWritten(boost::beast::error_code ec);
    void SendNow(const protocol::ServerMessage& message);
    void FailAndClose(const std::string& code, const std::string& message, int closeCode);
    void CloseWhenFlushed();
    void Finish();
    // Gives back this connection's place among the TLS handshakes, if it holds one.
    void EndHandshake();

    std::string m_address;
    boost::beast::websocket::stream<FrameMeter> m_ws;
    RoomServer& m_server;
    std::atomic<boost::asio::io_context*> m_home;  // changed only on its own thread
    bool m_inline;                                 // deliveries run at once (see RunOn)
    boost::asio::io_context* m_moveTo = nullptr;   // asked for by the message being handled
    std::function<void()> m_afterMove;             // run once moved
    boost::asio::steady_timer m_deadline;          // hello, then closing
    boost::asio::steady_timer m_frameDeadline;     // armed only while a message is incomplete
    bool m_frameArmed = false;
    std::chrono::steady_clock::time_point m_messageStart;  // of the message begun last
    boost::asio::steady_timer m_joinDelay;
    boost::asio::steady_timer m_idle;               // see WatchIdle, re-armed only when it ends
    std::chrono::steady_clock::time_point m_heard;  // the last read from the client
    IdleWatch m_idleWatch;
    bool m_pinging = false;  // a ping is being written
    boost::beast::flat_buffer m_in;
    std::vector<Frame> m_out;  // waiting to be written
    std::string m_batch;       // the frames being written, framed, until their write completes
    bool m_writing = false;
    std::size_t m_writingBytes = 0;  // the payload bytes of m_batch
    std::size_t m_outBytes = 0;      // payload bytes waiting and being written
    bool m_dropped = false;          // too slow to read: nothing more is queued
    bool m_accepted = false;
    bool m_closing = false;  // no more reading; close once the queue is written
    bool m_closeSent = false;
    bool m_finished = false;
    bool m_inHandshake = false;  // holds a place among the server's TLS handshakes
    int m_closeCode = 1000;
    std::string m_closeReason;

    protocol::RateLimiter m_rate;  // every frame
    protocol::RateLimiter m_lists;
    bool m_overRate = false;
    bool m_joinWaiting = false;  // a join waits on the password delay
    bool m_placing = false;      // a create or join waits on the cluster
    bool m_greeted = false;
    bool m_inLobby = false;
    std::string m_userId;
    std::shared_ptr<Room> m_room;                      // the room it is in or entering
    RoomPlacement::Booking m_booking;                  // for the room it is creating
    std::shared_ptr<accounts::AccountLink> m_account;  // from the first account request
    std::mutex m_accountMutex;  // around setting m_account, for SignedInAccount's other threads
};

template <typename F>
void Session::Post(F&& f) {
    if (!m_inline)
        return boost::asio::post(m_ws.get_executor(), std::forward<F>(f));
    boost::asio::io_context* at = m_home.load(std::memory_order_acquire);
    boost::asio::post(*at, [self = shared_from_this(), at, f = std::forward<F>(f)]() mutable {
        // Posted just before the connection moved: it follows it.
        if (!self->AtHome(at))
            return self->Post(std::move(f));
        f();
    });
}

}  // namespace fs::server
