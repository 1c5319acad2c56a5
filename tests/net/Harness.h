#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/ChildServer.h"
#include "platform/inproc/InProcessService.h"
#include "platform/net/ProtocolClient.h"

namespace fs::testing {

// Everything one client was told, in order.
class Recorder : public MultiplayerListener {
  public:
    std::vector<std::string> events;  // "connected", "joined_room", "join_failed:full", ...
    std::vector<RemoteCall> calls;
    std::vector<RoomListEntry> rooms;
    int roomLists = 0;
    std::string listRefused;
    std::vector<std::string> serviceErrors;
    bool disconnected = false;
    DisconnectCause cause = DisconnectCause::ClientRequest;
    std::string detail;

    bool Saw(const std::string& event) const;
    int Count(const std::string& event) const;
    // The calls of `method`, in order of delivery.
    std::vector<RemoteCall> CallsOf(const std::string& method) const;

    void OnConnectedToMaster() override { events.push_back("connected"); }
    void OnJoinedLobby() override { events.push_back("joined_lobby"); }
    void OnLeftLobby() override { events.push_back("left_lobby"); }
    void OnRoomListUpdate(const std::vector<RoomListEntry>& list) override {
        rooms = list;
        ++roomLists;
    }
    void OnRoomListRefused(const std::string& reason) override {
        listRefused = reason.empty() ? "?" : reason;
        ++roomLists;
    }
    void OnCreatedRoom() override { events.push_back("created_room"); }
    void OnJoinedRoom() override { events.push_back("joined_room"); }
    void OnCreateRoomFailed(JoinFailure reason, const std::string&) override {
        events.push_back(std::string("create_failed:") + protocol::JoinFailureName(reason));
    }
    void OnJoinRoomFailed(JoinFailure reason, const std::string&) override {
        events.push_back(std::string("join_failed:") + protocol::JoinFailureName(reason));
    }
    void OnLeftRoom() override { events.push_back("left_room"); }
    void OnPlayerEnteredRoom(const NetPlayer& p) override {
        events.push_back("entered:" + std::to_string(p.actor));
    }
    void OnPlayerLeftRoom(const NetPlayer& p, bool) override {
        events.push_back("left:" + std::to_string(p.actor));
    }
    void OnMasterClientSwitched(const NetPlayer& p) override {
        events.push_back("master:" + std::to_string(p.actor));
    }
    void OnRoomPropertiesUpdate(const NetPropertyChanges&) override {
        events.push_back("room_props");
    }
    void OnRoomFlagsUpdate(bool, bool) override { events.push_back("room_flags"); }
    void OnPlayerPropertiesUpdate(const NetPlayer& p, const NetPropertyChanges&) override {
        events.push_back("player_props:" + std::to_string(p.actor));
    }
    void OnRemoteCall(const RemoteCall& call) override { calls.push_back(call); }
    void OnServiceError(const std::string& code, const std::string&) override {
        serviceErrors.push_back(code);
    }
    void OnDisconnected(DisconnectCause c, const std::string& d) override {
        disconnected = true;
        cause = c;
        detail = d;
        events.push_back("disconnected");
    }
};

// One client of the service under test, with what it was told and every frame it received.
struct TestClient {
    std::unique_ptr<ProtocolClient> mp;
    Recorder rec;
    std::vector<std::string> frames;
};

// The service under test: the real server in a child process, or the in-process service.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual std::unique_ptr<ProtocolClient> MakeClient() = 0;
    virtual std::string url() const = 0;
    // The authorities a wss:// service's certificate is checked against; empty for ws://.
    virtual std::string caFile() const { return {}; }
    // Stops the service as an operator would (SIGTERM for the server).
    virtual void Stop() = 0;
    // After Stop: whether the service ended cleanly.
    virtual bool EndedCleanly() = 0;
};

// The server with two I/O threads (strands between rooms and connections), the server with one
// (handlers run at once, without posts), the server over wss:// (two threads, the test
// certificates), or the in-process service.
enum class BackendKind { Server, ServerOneThread, ServerTls, InProcess };
std::unique_ptr<Backend> MakeBackend(BackendKind kind, std::string& error);
std::string BackendName(BackendKind kind);

// Drives several clients and waits on conditions with a deadline, never blindly.
class Clients {
  public:
    explicit Clients(Backend& backend) : m_backend(backend) {}

    // A new client, not yet connected.
    TestClient& Add();
    // A new client, connected with the service's application settings.
    TestClient& Connected(const std::string& appVersion = "1");
    // Polls every client until `done` holds or `seconds` pass; returns whether it holds.
    bool PumpUntil(const std::function<bool()>& done, double seconds = 15);

  private:
    Backend& m_backend;
    std::shared_ptr<WakeSignal> m_signal = std::make_shared<WakeSignal>();
    std::vector<std::unique_ptr<TestClient>> m_clients;
};

}  // namespace fs::testing
