/*
 * Runs test clients against a service under test and waits for what they are told. MakeBackend
 * starts the chosen service, and Clients takes its protocol clients from that backend, gives each
 * a Recorder as listener and shares one wake signal among them. PumpUntil is the engine: it polls
 * the clients, which fills their recorders, tests the caller's condition, and sleeps on the signal
 * when nothing is left to deliver. The backend must outlive the Clients object, which keeps a
 * reference to it.
 */
#include "net/Harness.h"

#include <signal.h>

#include <algorithm>

#include "net/TestCertificates.h"
#include "platform/net/WebSocketTransport.h"

namespace fs::testing {

bool Recorder::Saw(const std::string& event) const {
    return Count(event) > 0;
}

// Compares whole strings, so "left:1" does not count "left:12".
int Recorder::Count(const std::string& event) const {
    return static_cast<int>(std::count(events.begin(), events.end(), event));
}

std::vector<RemoteCall> Recorder::CallsOf(const std::string& method) const {
    std::vector<RemoteCall> out;
    for (const RemoteCall& c : calls) {
        if (c.method == method)
            out.push_back(c);
    }
    return out;
}

namespace {

class ServerBackend final : public Backend {
  public:
    ServerBackend(int threads, bool tls) : m_threads(threads), m_tls(tls) {}
    // On failure `error` is set and no child is started when the certificates are the cause.
    bool Start(std::string& error) {
        std::vector<std::string> args{"--threads", std::to_string(m_threads)};
        if (m_tls) {
            const TestCertificates& certs = Certificates();
            if (!certs.ok()) {
                error = certs.error;
                return false;
            }
            args.insert(args.end(), {"--tls-cert", certs.serverCert, "--tls-key", certs.serverKey});
        }
        return m_child.Start(args, error);
    }
    std::unique_ptr<ProtocolClient> MakeClient() override { return MakeWebSocketMultiplayer(); }
    std::string url() const override {
        return m_tls ? "wss://127.0.0.1:" + std::to_string(m_child.port()) : m_child.url();
    }
    std::string caFile() const override { return m_tls ? Certificates().caFile : ""; }
    void Stop() override { m_child.Signal(SIGTERM); }
    // Only exit status 0 passes; Stop has to come first, since it sends the signal that ends the
    // child.
    bool EndedCleanly() override { return m_child.WaitExit(15) == 0; }

  private:
    int m_threads;
    bool m_tls;
    ChildServer m_child;
};

class InProcessBackend final : public Backend {
  public:
    InProcessBackend() : m_service(InProcessService::Create()) {}
    std::unique_ptr<ProtocolClient> MakeClient() override { return m_service->MakeClient(); }
    std::string url() const override { return "inproc://"; }
    void Stop() override { m_service->Shutdown(); }
    bool EndedCleanly() override { return m_service->connectionCount() == 0; }

  private:
    std::shared_ptr<InProcessService> m_service;
};

}  // namespace

std::unique_ptr<Backend> MakeBackend(BackendKind kind, std::string& error) {
    if (kind == BackendKind::InProcess)
        return std::make_unique<InProcessBackend>();
    // Server and ServerTls both get two threads, and ServerOneThread gets one.
    auto server = std::make_unique<ServerBackend>(kind == BackendKind::ServerOneThread ? 1 : 2,
                                                  kind == BackendKind::ServerTls);
    if (!server->Start(error))
        return nullptr;
    return server;
}

std::string BackendName(BackendKind kind) {
    switch (kind) {
        case BackendKind::Server:
            return "Server";
        case BackendKind::ServerOneThread:
            return "ServerOneThread";
        case BackendKind::ServerTls:
            return "ServerTls";
        case BackendKind::InProcess:
            break;
    }
    return "InProcess";
}

// Each client lives behind its own pointer, so the returned reference, the listener and the frame
// observer's pointer stay valid when m_clients grows.
TestClient& Clients::Add() {
    auto c = std::make_unique<TestClient>();
    c->mp = m_backend.MakeClient();
    c->mp->SetListener(&c->rec);
    c->mp->SetWakeSignal(m_signal);
    c->mp->SetFrameObserver([f = &c->frames](const std::string& frame) { f->push_back(frame); });
    m_clients.push_back(std::move(c));
    return *m_clients.back();
}

TestClient& Clients::Connected(const std::string& appVersion) {
    TestClient& c = Add();
    c.mp->Connect({"foursets", appVersion, m_backend.url(), m_backend.caFile()});
    // A refused connection ends the wait as well, and so does the time limit, so callers must
    // check which one happened.
    PumpUntil([&] { return c.rec.Saw("connected") || c.rec.disconnected; });
    return c;
}

bool Clients::PumpUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (true) {
        // The count is taken before polling: a wake that arrives during the polls or the check
        // then differs from `seen`, and the wait below does not sleep through it.
        const std::uint64_t seen = m_signal->count();
        for (auto& c : m_clients)
            c->mp->Poll();
        if (done())
            return true;
        // Callbacks still queued need another Poll, not a new signal, so the loop goes round
        // without waiting.
        bool pending = std::any_of(m_clients.begin(), m_clients.end(),
                                   [](const auto& c) { return c->mp->HasPendingCallbacks(); });
        if (pending)
            continue;
        if (!m_signal->WaitChange(seen, deadline)) {
            // One last poll picks up what arrived just as the deadline passed, before the
            // condition decides the result.
            for (auto& c : m_clients)
                c->mp->Poll();
            return done();
        }
    }
}

}  // namespace fs::testing
