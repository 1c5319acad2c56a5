#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/net/ProtocolClient.h"
#include "protocol/Limits.h"
#include "protocol/RoomCore.h"

namespace fs {

// The room service inside the process, with the semantics of the room server: the same
// messages through the same codec, the same room rules and limits. Everything happens on the
// calling thread at the moment a client sends, and each client receives at its next Poll, so
// tests of four clients in one process are deterministic.
class InProcessService : public std::enable_shared_from_this<InProcessService> {
  public:
    struct Config {
        std::string appId = "foursets";
        std::string appVersion = "1";
        protocol::Limits limits;
        // Seconds on a monotonic clock, for the rate limit; the steady clock when empty.
        std::function<double()> clock;
    };

    static std::shared_ptr<InProcessService> Create(Config config);
    static std::shared_ptr<InProcessService> Create() { return Create(Config{}); }

    // A new client of this service; Connect it with any server address.
    std::unique_ptr<ProtocolClient> MakeClient();
    // Ends every connection as the server does when it is stopped.
    void Shutdown();

    std::size_t roomCount() const { return m_rooms.size(); }
    std::size_t connectionCount() const { return m_connections.size(); }

    // --- used by the clients' transports ---
    int Open(TransportInbox& inbox, std::uint64_t generation);
    void Receive(int connection, const std::string& frame);
    void Close(int connection);

  private:
    explicit InProcessService(Config config);

    struct Connection;
    struct Room;

    void Handle(Connection& c, protocol::ClientMessage& message);
    void SendTo(Connection& c, const protocol::ServerMessage& message);
    void Deliver(Room& room, protocol::Outbox& out);
    void CloseWith(int connection, int closeCode, const std::string& reason);
    void Refuse(int connection, const std::string& code, const std::string& message);
    void LeaveRoom(Connection& c, bool inactive, bool tellLeaver);
    double Now() const;

    Config m_config;
    std::unique_ptr<protocol::Codec> m_codec;
    std::map<int, std::unique_ptr<Connection>> m_connections;
    std::map<std::string, std::unique_ptr<Room>> m_rooms;  // by name
    int m_nextConnection = 1;
};

}  // namespace fs
