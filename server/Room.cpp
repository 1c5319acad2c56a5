#include "server/Room.h"

#include <type_traits>

#include "protocol/CallFrame.h"
#include "server/Serial.h"
#include "server/Session.h"

namespace fs::server {

namespace asio = boost::asio;
namespace p = protocol;

Room::Room(asio::io_context& io, Directory& directory, const p::Codec& codec,
           const p::Limits& limits, std::string name, std::string lobby, p::RoomOptions options)
    : m_executor(SerialExecutor(io)),
      m_inline(SingleThreaded(io)),
      m_directory(directory),
      m_codec(codec),
      m_name(name),
      m_core(std::move(name), std::move(lobby), std::move(options), limits) {
    listing.lobby = m_core.lobby();
    listing.visible = m_core.visible();
    listing.entry = m_core.ListEntry();
}

void Room::Deliver(p::Outbox& out) {
    for (p::Delivery& d : out) {
        Frame frame = std::make_shared<const std::string>(m_codec.Encode(d.message));
        for (int actor : d.to) {
            auto it = m_members.find(actor);
            if (it != m_members.end())
                it->second->Deliver(frame);
        }
    }
    out.clear();
}

void Room::Publish() {
    std::lock_guard lock(m_directory.mutex());
    listing.visible = m_core.visible();
    listing.entry = m_core.ListEntry();
}

void Room::Close() {
    m_closed = true;
    m_directory.Remove(*this);
}

void Room::Enter(std::shared_ptr<Session> session, std::string userId, p::PlayerSpec player,
                 std::string password, bool create) {
    RunOn(m_executor, m_inline,
          [self = shared_from_this(), session = std::move(session), userId = std::move(userId),
           player = std::move(player), password = std::move(password), create]() mutable {
              auto refuse = [&](p::JoinFailure reason) {
                  session->EnterFailed(
                      self, std::make_shared<const std::string>(
                                self->m_codec.Encode(p::JoinFailed{create, reason, ""})));
              };
              if (self->m_closed)
                  return refuse(p::JoinFailure::NotFound);
              p::Outbox out;
              auto joined = self->m_core.Join(userId, std::move(player), password, out);
              if (joined.failure)
                  return refuse(*joined.failure);
              self->m_actors[session.get()] = joined.actor;
              self->m_members[joined.actor] = std::move(session);
              self->Deliver(out);
              self->Publish();
          });
}

void Room::Leave(std::shared_ptr<Session> session, bool inactive, bool tellLeaver) {
    RunOn(m_executor, m_inline,
          [self = shared_from_this(), session = std::move(session), inactive, tellLeaver] {
              auto it = self->m_actors.find(session.get());
              if (it == self->m_actors.end())
                  return;
              int actor = it->second;
              self->m_actors.erase(it);
              self->m_members.erase(actor);
              if (tellLeaver) {
                  session->Deliver(
                      std::make_shared<const std::string>(self->m_codec.Encode(p::LeftRoom{})));
              }
              p::Outbox out;
              self->m_core.Leave(actor, inactive, out);
              self->Deliver(out);
              if (self->m_core.empty()) {
                  self->Close();
              } else {
                  self->Publish();
              }
          });
}

void Room::Apply(std::shared_ptr<Session> session, p::ClientMessage message) {
    RunOn(m_executor, m_inline,
          [self = shared_from_this(), session = std::move(session), message = std::move(message)] {
              auto it = self->m_actors.find(session.get());
              if (it == self->m_actors.end()) {
                  session->Deliver(std::make_shared<const std::string>(
                      self->m_codec.Encode(p::Error{p::errc::kNotInRoom, "not in a room", false})));
                  return;
              }
              const int actor = it->second;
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
                          refusal = self->m_core.Send(actor, m, out);
                      }
                  },
                  message);
              self->Deliver(out);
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
              auto it = self->m_actors.find(session.get());
              if (it == self->m_actors.end()) {
                  session->Deliver(std::make_shared<const std::string>(
                      self->m_codec.Encode(p::Error{p::errc::kNotInRoom, "not in a room", false})));
                  return;
              }
              const int actor = it->second;
              const std::string_view method(call.frame.data() + call.methodAt, call.methodSize);
              if (auto refusal = self->m_core.Receivers(actor, method, call.target, call.actor,
                                                        self->m_receivers)) {
                  return self->Answer(session, *refusal);
              }
              p::StampSender(call.frame, actor);
              const Frame frame = std::make_shared<const std::string>(std::move(call.frame));
              for (int to : self->m_receivers) {
                  auto member = self->m_members.find(to);
                  if (member != self->m_members.end())
                      member->second->Deliver(frame);
              }
          });
}

void Room::Answer(const std::shared_ptr<Session>& session, const p::Refusal& refusal) {
    if (refusal.fatal) {
        session->Refuse(refusal.code, refusal.message);
    } else {
        session->Deliver(std::make_shared<const std::string>(
            m_codec.Encode(p::Error{refusal.code, refusal.message, false})));
    }
}

Directory::CreateOutcome Directory::Create(asio::io_context& io, const p::Codec& codec,
                                           const p::CreateRoom& request,
                                           std::shared_ptr<Room>& room) {
    std::lock_guard lock(m_mutex);
    if (m_rooms.count(request.room))
        return CreateOutcome::NameTaken;
    if (m_rooms.size() >= m_limits.maxRooms)
        return CreateOutcome::ServerFull;
    room = std::make_shared<Room>(io, *this, codec, m_limits, request.room, request.lobby,
                                  request.options);
    m_rooms.emplace(request.room, room);
    return CreateOutcome::Created;
}

std::shared_ptr<Room> Directory::Find(const std::string& name) {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(name);
    return it == m_rooms.end() ? nullptr : it->second;
}

void Directory::Remove(const Room& room) {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(room.name());
    if (it != m_rooms.end() && it->second.get() == &room)
        m_rooms.erase(it);
}

std::size_t Directory::size() {
    std::lock_guard lock(m_mutex);
    return m_rooms.size();
}

}  // namespace fs::server
