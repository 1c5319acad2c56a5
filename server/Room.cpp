/*
 * Runs the server's rooms and the directory that finds them by name. An operation on a room goes
 * through RunOn to the room's executor, changes the RoomCore there and collects messages in an
 * Outbox; Deliver queues those on the member sessions and Publish refreshes the listing under the
 * directory's lock. A server-run room also feeds its match, and FlushMatch then sends what the
 * match decided and sets its timer again. Directory::Create holds the directory's mutex while it
 * builds a room and enters the creator, so code on that path must not take that mutex again.
 */
#include "server/Room.h"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <type_traits>

#include "protocol/CallFrame.h"
#include "server/Serial.h"
#include "server/Session.h"
#include "server/accounts/AccountService.h"

namespace fs::server {

namespace asio = boost::asio;
namespace p = protocol;

namespace {

// One line on the server's output. Names and codes in it come from clients: one line each,
// whatever they hold.
void PrintLine(std::string line) {
    for (char& c : line) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would count as
        // negative, fall below 0x20 and be replaced too.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    std::printf("%s\n", line.c_str());
    // Output sent to a pipe or a file is buffered in blocks, so without the flush a line could
    // wait long after its event.
    std::fflush(stdout);
}

// Seconds on the steady clock, the one time base for grace periods and match deadlines here, so a
// change of the wall clock neither expires a seat nor stalls a turn.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A room that kept this many bytes of calls gives them back to the system when it goes.
constexpr std::size_t kTrimAfterBytes = 64 * 1024;

// Hands freed heap pages back to the system, at most once a second for the whole server.
void ReturnFreedMemory() {
    static std::atomic<long long> last{0};
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    long long before = last.load();
    // Rooms on several threads may get here together; the exchange lets one of them through and
    // the others return. With the last trim at 5000 ms, a call at 5900 returns at once and one at
    // 6000 trims.
    if (now - before < 1000 || !last.compare_exchange_strong(before, now))
        return;
    malloc_trim(0);
}

}  // namespace

// m_io is declared before m_place, so it is read from `place` before the booking is moved away;
// keep that order of the members. Directory::Create runs this under its lock.
Room::Room(RoomPlacement::Booking place, Directory& directory, const p::Codec& codec,
           const p::Limits& limits, const p::CreateRoom& request, std::string owner)
    : m_io(place.io()),
      m_place(std::move(place)),
      m_executor(SerialExecutor(m_io)),
      m_inline(SingleThreaded(m_io)),
      m_directory(directory),
      m_codec(codec),
      m_name(request.room),
      m_owner(std::move(owner)),
      m_hasPassword(!request.options.password.empty()),
      m_core(request.room, request.lobby, request.options, limits, codec),
      m_limits(limits),
      m_grace(m_executor),
      m_matchTimer(m_executor) {
    // m_match stays null in other rooms, and the rest of the class tells a server-run room by that
    // pointer.
    if (!m_core.serverRun())
        return;
    ServerMatch::Setup setup;
    setup.room = m_name;
    // Gives an empty string both for a property that is absent and for one that holds something
    // other than text.
    auto text = [&](const char* key) {
        auto it = request.options.props.find(key);
        const std::string* v =
            it == request.options.props.end() ? nullptr : std::get_if<std::string>(&it->second);
        return v ? *v : std::string();
    };
    // A fee that is no whole number of coins is played for nothing, as the devices refuse it.
    const std::string fee = text("FEE");
    setup.entranceFee = 0;
    // At most nine digits pass, so the largest fee, 999999999, fits an int and stoi cannot throw.
    // "050" gives 50, while "12.5", "-5" or a ten-digit fee leave 0.
    if (!fee.empty() && fee.size() < 10 &&
        std::all_of(fee.begin(), fee.end(), [](char c) { return c >= '0' && c <= '9'; }))
        setup.entranceFee = std::stoi(fee);
    // A room without a KIND property counts as a random match too.
    setup.randomMatch = text("KIND") != "CUSTOM";
    setup.timeScale = limits.matchTimeScale;
    m_match = std::make_unique<ServerMatch>(std::move(setup), Now());
    if (m_directory.accounts) {
        // The lookup may hold a bare `this` because the room owns the match. It reads m_members
        // without a lock, so the match may only be driven where the room's state may be touched. A
        // member that is gone or not signed in gives an empty string, and Settle passes over such
        // a seat.
        m_match->SetAccountLookup([this](int actor) {
            auto it = m_members.find(actor);
            auto session = it == m_members.end() ? nullptr : it->second.lock();
            const std::int64_t account = session ? session->SignedInAccount() : 0;
            return account > 0 ? std::to_string(account) : std::string();
        });
    }
}

Room::Listing Room::MakeListing() const {
    Listing l;
    l.lobby = m_core.lobby();
    l.visible = m_core.visible();
    l.entry = m_core.ListEntry();
    const std::size_t empty = m_codec.Encode(p::RoomList{}).size();
    // The cost of one entry is the difference between a list with it and a list without, plus one
    // for the comma. If the empty list takes 40 bytes and the list with this room 160, the entry
    // counts 121.
    l.bytes = m_codec.Encode(p::RoomList{{}, {l.entry}}).size() - empty + 1;
    return l;
}

// Encodes a delivery once, unless it brings its own frame, and shares that buffer among its
// receivers. An actor without a live session, such as one whose seat is held, is passed over. The
// outbox is empty afterwards.
void Room::Deliver(p::Outbox& out) {
    for (p::Delivery& d : out) {
        Frame frame =
            d.frame ? d.frame : std::make_shared<const std::string>(m_codec.Encode(d.message));
        for (int actor : d.to) {
            auto it = m_members.find(actor);
            if (it == m_members.end())
                continue;
            if (auto session = it->second.lock())
                session->Deliver(frame);
        }
    }
    out.clear();
}

// The listing is built before the lock is taken, which keeps the lock to a single move. Never call
// this with the directory's mutex held: it is not recursive, and the thread would wait for itself.
void Room::Publish() {
    Listing fresh = MakeListing();
    if (Cluster* cluster = m_directory.cluster())
        cluster->Listed(Shared(fresh));
    std::lock_guard lock(m_directory.mutex());
    listing = std::move(fresh);
}

void Room::Close() {
    // Set first, so that an Enter or Rejoin already queued for this room, by a session that found
    // it earlier, is refused with NotFound.
    m_closed = true;
    // The name goes in the cluster before it is free here, so that a claim of it that comes
    // after finds it free there too.
    if (Cluster* cluster = m_directory.cluster())
        cluster->Ended(m_name);
    // This can drop the directory's reference to the room. The callers hold a `self` pointer,
    // which keeps the object alive through the rest of the method.
    m_directory.Remove(*this);
    m_place.Release();
    m_directory.Count(Metrics::kRoomsClosed);
    // Measured before the release, since the size is wanted of what the buffer held until now.
    // Below 65536 bytes the trim is skipped.
    const bool held = m_core.bufferedBytes() >= kTrimAfterBytes;
    m_core.ReleaseBuffer();
    if (held)
        ReturnFreedMemory();
}

void Room::EnterCreator(const std::shared_ptr<Session>& session, const std::string& userId,
                        p::PlayerSpec player) {
    p::Outbox out;
    // Copied before `player` is moved into the core, because the match needs the properties
    // afterwards.
    const p::Properties props = player.props;
    const int actor = m_core.EnterCreator(userId, std::move(player), out);
    m_actors[session.get()] = actor;
    m_members[actor] = session;
    m_directory.Count(Metrics::kMembersIn);
    Deliver(out);
    // Written directly instead of through Publish: Directory::Create already holds the lock that
    // guards `listing`, and it tells the cluster itself.
    listing = MakeListing();
    if (m_match) {
        m_match->SetHost(userId);
        m_match->Arrive(actor, userId, props, Now());
        // FlushMatch would not do here, since it can call Publish and so lock the directory's
        // mutex a second time. Whatever the match has to send waits for the next flush.
        ArmMatch();
    }
}

void Room::Enter(std::shared_ptr<Session> session, std::string userId, p::PlayerSpec player,
                 std::string password) {
    RunOn(m_executor, m_inline,
          [self = shared_from_this(), session = std::move(session), userId = std::move(userId),
           player = std::move(player), password = std::move(password)]() mutable {
              auto refuse = [&](p::JoinFailure reason) {
                  session->EnterFailed(self, reason,
                                       std::make_shared<const std::string>(
                                           self->m_codec.Encode(p::JoinFailed{false, reason, ""})));
              };
              // The session got its pointer from the directory earlier, and the room may have
              // emptied before this ran.
              if (self->m_closed)
                  return refuse(p::JoinFailure::NotFound);
              p::Outbox out;
              const p::Properties props = player.props;
              auto joined = self->m_core.Join(userId, std::move(player), password, out);
              if (joined.failure)
                  return refuse(*joined.failure);
              // Both maps are filled before Deliver, or messages addressed to the new actor would
              // find no session. They also come before Arrive, so an account lookup made there
              // finds the member.
              self->m_actors[session.get()] = joined.actor;
              self->m_members[joined.actor] = session;
              self->m_directory.Count(Metrics::kMembersIn);
              self->Deliver(out);
              self->Publish();
              if (self->m_match) {
                  self->m_match->Arrive(joined.actor, userId, props, Now());
                  self->FlushMatch();
              }
          });
}

void Room::Leave(std::shared_ptr<Session> session, bool inactive, bool tellLeaver) {
    RunOn(m_executor, m_inline,
          [self = shared_from_this(), session = std::move(session), inactive, tellLeaver] {
              // A session that already left, was dropped or lost its seat to another connection is
              // no longer in the map, so a repeated Leave does nothing.
              auto it = self->m_actors.find(session.get());
              if (it == self->m_actors.end())
                  return;
              int actor = it->second;
              self->m_actors.erase(it);
              // Taken out before the core's messages go out: the leaver gets none of them, only
              // the LeftRoom when `tellLeaver` asks for it.
              self->m_members.erase(actor);
              self->m_directory.Count(Metrics::kMembersOut);
              if (tellLeaver) {
                  session->Deliver(
                      std::make_shared<const std::string>(self->m_codec.Encode(p::LeftRoom{})));
              }
              p::Outbox out;
              self->m_core.Leave(actor, inactive, out);
              self->Deliver(out);
              // When the last member goes, the match is not told, because Close follows and
              // FlushMatch does nothing in a closed room.
              if (self->m_match && !self->m_core.empty()) {
                  self->m_match->Depart(actor, Now());
                  self->FlushMatch();
              }
              if (self->m_core.empty()) {
                  self->Close();
              } else {
                  self->Publish();
              }
          });
}

void Room::Refuse(const std::shared_ptr<Session>& session, p::JoinFailure reason) {
    session->EnterFailed(
        shared_from_this(), reason,
        std::make_shared<const std::string>(m_codec.Encode(p::JoinFailed{false, reason, ""})));
}

void Room::Drop(std::shared_ptr<Session> session) {
    RunOn(m_executor, m_inline, [self = shared_from_this(), session = std::move(session)] {
        auto it = self->m_actors.find(session.get());
        if (it == self->m_actors.end())
            return;
        const int actor = it->second;
        p::Outbox out;
        // The seat is tried before the maps are touched: if the core does not hold it, Leave must
        // still find the session in m_actors.
        if (!self->m_core.Hold(actor, Now(), self->m_limits.rejoinSeconds, out)) {
            // Not a seat the room keeps: the member leaves as it would by itself.
            return self->Leave(session, false, false);
        }
        self->m_actors.erase(it);
        self->m_members.erase(actor);
        self->Deliver(out);
        // This seat may be the first one to expire, or the only one, so the timer is set anew.
        self->ArmGrace();
        if (self->m_match) {
            self->m_match->Hold(actor, Now());
            self->FlushMatch();
        }
    });
}

void Room::Rejoin(std::shared_ptr<Session> session, std::string seatKey, p::PlayerSpec player,
                  bool sitsOut) {
    RunOn(m_executor, m_inline,
          [self = shared_from_this(), session = std::move(session), seatKey = std::move(seatKey),
           player = std::move(player), sitsOut]() mutable {
              if (self->m_closed)
                  return self->Refuse(session, p::JoinFailure::NotFound);
              p::Outbox out;
              auto back = self->m_core.Rejoin(seatKey, std::move(player), Now(), out);
              if (back.failure)
                  return self->Refuse(session, *back.failure);
              if (back.replaced) {
                  // The connection the room still holds for the seat lost it to this one.
                  auto old = self->m_members.find(back.actor);
                  if (old != self->m_members.end()) {
                      if (auto previous = old->second.lock()) {
                          // With its entry gone, a later Drop or Leave of the old connection finds
                          // nothing and cannot give up the seat that now belongs to the new one.
                          self->m_actors.erase(previous.get());
                          previous->Deliver(std::make_shared<const std::string>(
                              self->m_codec.Encode(p::LeftRoom{})));
                      }
                  }
              }
              self->m_actors[session.get()] = back.actor;
              self->m_members[back.actor] = session;
              self->Deliver(out);
              self->Publish();
              // The timer may have been waiting for this very seat; it now moves to the next held
              // one, or stops if there is none.
              self->ArmGrace();
              if (self->m_match) {
                  self->m_match->Return(back.actor, Now(), sitsOut);
                  if (self->m_match->started()) {
                      PrintLine("server-run seat taken back: room " + self->m_name + " hand " +
                                std::to_string(self->m_match->hand()) + " actor " +
                                std::to_string(back.actor) +
                                (sitsOut ? " sitting out" : " playing"));
                  }
                  self->FlushMatch();
              }
          });
}

void Room::StopTimers() {
    RunOn(m_executor, m_inline, [self = shared_from_this()] {
        // Cancelling alone would not last, as a later Drop or FlushMatch would start a timer
        // again; ArmGrace and ArmMatch check this flag.
        self->m_timersStopped = true;
        self->m_grace.cancel();
        self->m_matchTimer.cancel();
    });
}

// Keeps one timer for all held seats, set to the earliest expiry. Call it after each change to the
// held seats; it may be called at any time, since it drops the earlier wait first.
void Room::ArmGrace() {
    m_grace.cancel();
    if (m_timersStopped)
        return;
    std::optional<double> next = m_core.NextExpiry();
    if (!next)
        return;
    // An expiry already past gives a wait of zero, not a negative one. With the expiry at 130.0
    // and the clock at 127.5 the timer runs 2.5 seconds.
    m_grace.expires_after(std::chrono::duration_cast<asio::steady_timer::duration>(
        std::chrono::duration<double>(std::max(0.0, *next - Now()))));
    // The weak pointer keeps a pending wait from holding the room alive. A cancelled wait comes
    // back with an error code and ends here.
    m_grace.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
        auto self = weak.lock();
        if (ec || !self || self->m_closed)
            return;
        p::Outbox out;
        // Several seats may have run out by now; the core gives them all up at once and names
        // their actors, and the match then sees each of them depart.
        const std::vector<int> gone = self->m_core.ExpireHeld(Now(), out);
        self->Deliver(out);
        if (self->m_match && !self->m_core.empty()) {
            for (int actor : gone)
                self->m_match->Depart(actor, Now());
            self->FlushMatch();
        }
        if (self->m_core.empty()) {
            self->Close();
        } else {
            self->Publish();
            self->ArmGrace();
        }
    });
}

std::optional<int> Room::ActorOf(Session& session) {
    auto it = m_actors.find(&session);
    if (it == m_actors.end()) {
        session.Deliver(std::make_shared<const std::string>(
            m_codec.Encode(p::Error{p::errc::kNotInRoom, "not in a room", false})));
        return std::nullopt;
    }
    return it->second;
}

void Room::Apply(std::shared_ptr<Session> session, p::ClientMessage message) {
    RunOn(m_executor, m_inline,
          [self = shared_from_this(), session = std::move(session), message = std::move(message)] {
              // Membership is checked when the operation runs, not when it was queued, since the
              // session may have left in between.
              const std::optional<int> found = self->ActorOf(*session);
              if (!found)
                  return;
              const int actor = *found;
              p::Outbox out;
              std::optional<p::Refusal> refusal;
              bool listed = false;
              std::visit(
                  [&](const auto& m) {
                      using T = std::decay_t<decltype(m)>;
                      if constexpr (std::is_same_v<T, p::SetRoomProps>) {
                          refusal = self->m_core.SetRoomProps(actor, m.props, out);
                          listed = true;
                      } else if constexpr (std::is_same_v<T, p::SetRoomFlags>) {
                          refusal = self->m_core.SetFlags(actor, m, out);
                          listed = true;
                      } else if constexpr (std::is_same_v<T, p::SetPlayerProps>) {
                          refusal = self->m_core.SetPlayerProps(actor, m, out);
                      } else if constexpr (std::is_same_v<T, p::Call>) {
                          // SeatCall does its own sending and answering. This return only ends the
                          // visitor: the outbox and the refusal stay empty, so the steps below
                          // have nothing to do.
                          if (self->m_match)
                              return self->SeatCall(session, actor, m, nullptr);
                          refusal = self->m_core.Send(actor, m, out);
                      }
                  },
                  message);
              self->Deliver(out);
              // Only room properties and flags change what a room list shows, and a refused change
              // leaves the listing as it was.
              if (listed && !refusal)
                  self->Publish();
              if (refusal)
                  self->Answer(session, *refusal);
          });
}

void Room::Relay(std::shared_ptr<Session> session, RelayedCall call) {
    RunOn(m_executor, m_inline,
          [self = shared_from_this(), session = std::move(session),
           call = std::move(call)]() mutable {
              const std::optional<int> found = self->ActorOf(*session);
              if (!found)
                  return;
              const int actor = *found;
              if (self->m_match) {
                  // The frame arrives without its sender, so it is stamped before it is decoded.
                  // The number comes from the room's own map, so a client cannot speak for another
                  // actor.
                  p::StampSender(call.frame, actor);
                  auto decoded = self->m_codec.DecodeServer(call.frame);
                  const p::Rpc* rpc =
                      decoded.ok() ? std::get_if<p::Rpc>(&*decoded.message) : nullptr;
                  if (!rpc)
                      return;  // the codec wrote it; it reads back
                  p::Call whole{rpc->method, rpc->args, call.target, call.actor};
                  return self->SeatCall(session, actor, whole,
                                        std::make_shared<const std::string>(std::move(call.frame)));
              }
              // A view into the frame's own text, valid only until the frame is stamped or moved,
              // so the receivers are worked out first.
              const std::string_view method(call.frame.data() + call.methodAt, call.methodSize);
              if (auto refusal = self->m_core.Receivers(actor, method, call.target, call.actor,
                                                        self->m_receivers)) {
                  return self->Answer(session, *refusal);
              }
              // Counted after the receivers are known, so a call refused for its target is not
              // charged here.
              if (auto refusal = self->m_core.TakeRelay(actor, call.frame.size()))
                  return self->Answer(session, *refusal);
              p::StampSender(call.frame, actor);
              // One buffer serves all receivers; m_receivers can be reused from call to call
              // because the executor runs one operation at a time.
              const Frame frame = std::make_shared<const std::string>(std::move(call.frame));
              for (int to : self->m_receivers) {
                  auto member = self->m_members.find(to);
                  if (member == self->m_members.end())
                      continue;
                  if (auto receiver = member->second.lock())
                      receiver->Deliver(frame);
              }
          });
}

void Room::SeatCall(const std::shared_ptr<Session>& session, int actor, const p::Call& call,
                    std::shared_ptr<const std::string> frame) {
    // Apply has only the decoded call and passes null, so the frame is encoded here; Relay passes
    // the one it has stamped.
    if (!frame)
        frame = std::make_shared<const std::string>(
            m_codec.Encode(p::ServerMessage{p::Rpc{actor, call.method, call.args}}));
    // Charged before the match sees the call, so one over the sender's allowance changes nothing
    // in the match.
    if (auto refusal = m_core.TakeRelay(actor, frame->size()))
        return Answer(session, *refusal);
    const double now = Now();
    const Verdict verdict = m_match->OnCall(actor, call.method, call.args, call.target, now);
    if (!verdict.accepted) {
        // One line each, on the server's output (a refusal flood ends at the refusal limit).
        PrintLine("server-run refused: room " + m_name + " actor " + std::to_string(actor) + " " +
                  call.method + ": " + verdict.why);
        // The match is flushed after a refusal too, since time has passed for it and it may have
        // something to send.
        FlushMatch();
        if (m_match->OverRefusals(actor, now))
            session->Refuse(p::errc::kTooManyRefused, "too many refused calls");
        return;
    }
    // The seat's own call first, then what the match made of it.
    for (const auto& [to, weak] : m_members) {
        // The match's verdict picks the receivers, not the call's target. With members 1, 2 and 3
        // and a call from 2, `relay` without `toSender` reaches 1 and 3, and no `relay` reaches
        // nobody.
        if (!verdict.relay || (to == actor && !verdict.toSender))
            continue;
        if (auto receiver = weak.lock())
            receiver->Deliver(frame);
    }
    FlushMatch();
}

// Must follow each input to the match, or its decisions stay unsent and its timer keeps the old
// deadline. Calls go out before results are settled, so a seat receives the closing calls ahead of
// its RPCSettlement.
void Room::FlushMatch() {
    if (!m_match || m_closed)
        return;
    for (int actor : m_match->TakeTimedOut()) {
        PrintLine("server-run turn time out: room " + m_name + " hand " +
                  std::to_string(m_match->hand()) + " actor " + std::to_string(actor));
    }
    for (MatchCall& call : m_match->TakeCalls()) {
        // The server's calls come from its own member, the master, and count against nothing.
        const Frame frame = std::make_shared<const std::string>(m_codec.Encode(p::ServerMessage{
            p::Rpc{m_core.master(), std::move(call.method), std::move(call.args)}}));
        for (int to : call.to) {
            auto member = m_members.find(to);
            if (member == m_members.end())
                continue;
            if (auto receiver = member->second.lock())
                receiver->Deliver(frame);
        }
    }
    for (const SeatResult& result : m_match->TakeResults())
        Settle(result);
    if (m_match->started() && !m_matchClosed) {
        // Nobody comes into a match under way.
        m_matchClosed = true;
        p::Outbox out;
        (void)m_core.SetFlags(m_core.master(), p::SetRoomFlags{false, false}, out);
        Deliver(out);
        Publish();
    }
    // Comes last, so the next deadline is read after everything above has been taken from the
    // match.
    ArmMatch();
}

void Room::Settle(const SeatResult& result) {
    if (!m_directory.accounts || result.account.empty())
        return;
    // The account lookup writes the number with to_string, and this reads it back.
    const std::int64_t account = std::stoll(result.account);
    const Settlement& s = result.settlement;
    accounts::AccountStore::MatchPayout payout{static_cast<double>(s.pay),
                                               static_cast<double>(s.experience), s.won};
    // The answer can come after the room is gone, and it need not come on the room's executor. The
    // callback therefore holds the room weakly and touches none of its state; the match id is
    // copied now for the same reason.
    m_directory.accounts->SettleMatch(
        account, m_match->matchId(), payout,
        [weak = weak_from_this(), result, matchId = m_match->matchId()](bool ok) {
            auto self = weak.lock();
            if (!ok || !self)
                return;
            // Back on the room's strand: the person is told what the server gave it.
            asio::post(self->m_executor, [self, result, matchId] {
                // Looked up by actor only when the answer is in, so a person who took the seat
                // back on a new connection in the meantime is told there. A seat with no live
                // session gets no message.
                auto member = self->m_members.find(result.actor);
                auto session = member == self->m_members.end() ? nullptr : member->second.lock();
                if (!session)
                    return;
                const Settlement& s = result.settlement;
                session->Deliver(std::make_shared<const std::string>(self->m_codec.Encode(
                    p::ServerMessage{p::Rpc{self->m_core.master(),
                                            "RPCSettlement",
                                            {matchId, std::int64_t{s.place}, std::int64_t{s.pay},
                                             std::int64_t{s.experience},
                                             std::int64_t{s.won ? 1 : 0}, self->m_name}}})));
            });
        });
}

void Room::ArmMatch() {
    if (!m_match || m_timersStopped || m_closed)
        return;
    const double due = m_match->NextDue();
    if (due == MatchDriver::kNever) {
        m_matchTimer.cancel();
        return;
    }
    // Setting a new expiry cancels the wait before it, so one wait at most is pending. A deadline
    // already past fires at once.
    m_matchTimer.expires_after(std::chrono::duration_cast<asio::steady_timer::duration>(
        std::chrono::duration<double>(std::max(0.0, due - Now()))));
    m_matchTimer.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
        auto self = weak.lock();
        if (ec || !self || self->m_closed || !self->m_match)
            return;
        // Advance plays what is due, and the flush sends it and arms the timer for the next
        // deadline; this is how a match moves on without calls from its members.
        self->m_match->Advance(Now());
        self->FlushMatch();
    });
}

// A fatal refusal goes through the session's own Refuse; otherwise the member gets an error
// message and stays in the room.
void Room::Answer(const std::shared_ptr<Session>& session, const p::Refusal& refusal) {
    if (refusal.fatal) {
        session->Refuse(refusal.code, refusal.message);
    } else {
        session->Deliver(std::make_shared<const std::string>(
            m_codec.Encode(p::Error{refusal.code, refusal.message, false})));
    }
}

Directory::CreateOutcome Directory::Create(RoomPlacement::Booking place, const p::Codec& codec,
                                           p::CreateRoom& request,
                                           const std::shared_ptr<Session>& creator,
                                           const std::string& userId, const std::string& address,
                                           std::shared_ptr<Room>& room) {
    // Held to the end, so no other creation can take the name or the last free place between the
    // checks and the insertion.
    std::lock_guard lock(m_mutex);
    if (m_rooms.count(request.room))
        return CreateOutcome::NameTaken;
    if (m_rooms.size() >= m_limits.maxRooms)
        return CreateOutcome::ServerFull;
    // The lookup adds a zero entry for an address not seen before. The reference stays valid,
    // since a std::map does not move its elements.
    std::size_t& owned = m_roomsByAddress[address];
    if (owned >= m_maxRoomsPerAddress) {
        // Happens only with a maximum of zero: the entry just added is taken out again, so refused
        // addresses do not pile up in the map. With a maximum of 3, the fourth room is refused and
        // the count of 3 stays.
        if (owned == 0)
            m_roomsByAddress.erase(address);
        return CreateOutcome::AddressFull;
    }
    // The address becomes the room's owner, and Remove finds the count to lower by it; the two
    // must stay the same string.
    room = std::make_shared<Room>(std::move(place), *this, codec, m_limits, request, address);
    // Nobody else can reach the room before it is in the map: the creator is in it first.
    room->EnterCreator(creator, userId, std::move(request.player));
    m_rooms.emplace(request.room, room);
    ++owned;
    Count(Metrics::kRoomsCreated);
    // Still under the lock, so Find cannot hand the room out before its first listing has gone to
    // the cluster.
    if (m_cluster)
        m_cluster->Listed(room->Shared(room->listing));
    return CreateOutcome::Created;
}

void Directory::Unclaim(const std::string& name) {
    std::lock_guard lock(m_mutex);
    // Checked and given up under one lock, or a room created under the name in between would lose
    // its claim.
    if (m_cluster && m_rooms.count(name) == 0)
        m_cluster->Ended(name);
}

// The room returned may close before the caller uses it; Enter and Rejoin check for that on the
// room's executor.
std::shared_ptr<Room> Directory::Find(const std::string& name) {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(name);
    return it == m_rooms.end() ? nullptr : it->second;
}

void Directory::Remove(const Room& room) {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(room.name());
    // The name alone is not enough: the entry must be this very object, or another room that now
    // has the name would be removed.
    if (it == m_rooms.end() || it->second.get() != &room)
        return;
    // `room` is still used below, so the caller needs a reference of its own that keeps it alive.
    m_rooms.erase(it);
    auto owned = m_roomsByAddress.find(room.owner());
    // The count goes down with the room, and an address without rooms loses its entry: 2 becomes 1
    // and stays, 1 becomes 0 and is erased.
    if (owned != m_roomsByAddress.end() && --owned->second == 0)
        m_roomsByAddress.erase(owned);
}

void Directory::StopTimers() {
    // The pointers are copied under the lock and used after it, because RunOn may run the
    // operation at once and room code should not run with the directory locked. The copies also
    // keep the rooms alive meanwhile.
    std::vector<std::shared_ptr<Room>> rooms;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [name, room] : m_rooms)
            rooms.push_back(room);
    }
    for (const auto& room : rooms)
        room->StopTimers();
}

std::size_t Directory::size() {
    std::lock_guard lock(m_mutex);
    return m_rooms.size();
}

}  // namespace fs::server
