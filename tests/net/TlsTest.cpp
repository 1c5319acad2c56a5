// The room server over wss://: the game's transport verifies the server's certificate and host
// name, plays over TLS, and refuses every connection it cannot verify, never falling back.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>

#include "net/Harness.h"
#include "net/TestCertificates.h"
#include "platform/net/WebSocketTransport.h"

namespace fs::testing {
namespace {

// The real server, over TLS with `cert` and `key`, or plain when they are empty.
class TlsBackend final : public Backend {
  public:
    // `more` carries extra server options; the certificate and key are appended to them. The
    // certificate alone decides on TLS, so a key given without one is ignored.
    bool Start(const std::string& cert, const std::string& key, std::string& error,
               std::vector<std::string> more = {}) {
        if (!cert.empty())
            more.insert(more.end(), {"--tls-cert", cert, "--tls-key", key});
        return m_child.Start(more, error);
    }
    std::unique_ptr<ProtocolClient> MakeClient() override { return MakeWebSocketMultiplayer(); }
    std::string url() const override { return m_url; }
    std::string caFile() const override { return m_ca; }
    void Stop() override {}
    bool EndedCleanly() override { return true; }

    // What the next clients connect to and verify with.
    void Target(const std::string& scheme, const std::string& host, const std::string& ca) {
        m_url = scheme + "://" + host + ":" + std::to_string(m_child.port());
        m_ca = ca;
    }
    int port() const { return m_child.port(); }

  private:
    ChildServer m_child;
    std::string m_url;
    std::string m_ca;
};

class Tls : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so the tests can use the paths
    // without checking again. The certificates are made once and shared by all the tests.
    void SetUp() override { ASSERT_TRUE(Certificates().ok()) << Certificates().error; }
};

TEST_F(Tls, TheGamesTransportPlaysOverWssByHostName) {
    const TestCertificates& certs = Certificates();
    TlsBackend server;
    std::string error;
    ASSERT_TRUE(server.Start(certs.serverCert, certs.serverKey, error)) << error;
    // Uses the host name rather than the address, so the certificate's DNS entry is what has to
    // match.
    server.Target("wss", "localhost", certs.caFile);
    // Declared after the server and so destroyed before it, as Clients holds a reference to the
    // backend.
    Clients clients(server);
    TestClient& a = clients.Connected();
    // Connected also returns after a refusal or a timeout, so success is checked here, with the
    // recorded reason as the message.
    ASSERT_TRUE(a.mp->IsConnected()) << a.rec.detail;
    TestClient& b = clients.Connected();
    ASSERT_TRUE(b.mp->IsConnected()) << b.rec.detail;
    EXPECT_EQ(a.mp->UserId().size(), 32u);

    a.mp->CreateRoom("secure", {}, "myLobby");
    // The room has to exist before the second client asks to join it by name.
    ASSERT_TRUE(clients.PumpUntil([&] { return a.mp->CurrentRoom() != nullptr; }));
    b.mp->JoinRoom("secure", "");
    ASSERT_TRUE(clients.PumpUntil([&] { return b.rec.Saw("joined_room"); }));
    // Goes to the others only: the second client gets exactly one call, and the caller's own
    // record stays empty.
    a.mp->Call("Deal", {std::string("hearts")}, RpcTarget::Others);
    ASSERT_TRUE(clients.PumpUntil([&] { return b.rec.CallsOf("Deal").size() == 1; }));
    EXPECT_EQ(std::get<std::string>(b.rec.CallsOf("Deal")[0].args[0]), "hearts");
    EXPECT_TRUE(a.rec.CallsOf("Deal").empty());
}

TEST_F(Tls, ConnectionsThatDoNotVerifyAreRefusedWithTheReason) {
    const TestCertificates& certs = Certificates();
    // One way to fail per row: each combines a kind of server with an address and authorities that
    // do not fit it, and lists what the client's error must contain.
    struct Case {
        const char* name;
        bool tlsServer;
        // This certificate is signed by the same authority as the good one, so its chain verifies
        // and only the name check can fail.
        bool elsewhere;  // the server's certificate names another host
        const char* scheme;
        const char* host;
        std::string ca;
        std::vector<std::string> reasons;  // each in the error
    };
    const Case cases[] = {
        {"unknown authority",
         true,
         false,
         "wss",
         "127.0.0.1",
         certs.strangerCaFile,
         {"TLS handshake with 127.0.0.1 failed", "certificate verify failed",
          "unable to get local issuer certificate"}},
        {"the system's authorities",
         true,
         false,
         "wss",
         "localhost",
         "",
         {"certificate verify failed"}},
        {"another host's certificate",
         true,
         true,
         "wss",
         "localhost",
         certs.caFile,
         {"TLS handshake with localhost failed", "hostname mismatch"}},
        {"another address's certificate",
         true,
         true,
         "wss",
         "127.0.0.1",
         certs.caFile,
         {"hostname mismatch"}},
        {"no such authority file",
         true,
         false,
         "wss",
         "127.0.0.1",
         certs.dir + "/none.pem",
         {"cannot load the certificate authorities of " + certs.dir + "/none.pem"}},
        {"wss:// to a plain server",
         false,
         false,
         "wss",
         "127.0.0.1",
         certs.caFile,
         {"TLS handshake with 127.0.0.1 failed"}},
        // Refused at once, not at the end of the client's handshake timeout.
        {"ws:// to a TLS server", true, false, "ws", "127.0.0.1", "", {"its address is wss://"}},
    };
    // Each case starts its own server and clients, so nothing carries over from one row to the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsBackend server;
        std::string error;
        // The plain server is given no certificate, and Start then drops the key passed beside it.
        ASSERT_TRUE(
            server.Start(c.tlsServer ? (c.elsewhere ? certs.elsewhereCert : certs.serverCert) : "",
                         c.elsewhere ? certs.elsewhereKey : certs.serverKey, error))
            << error;
        server.Target(c.scheme, c.host, c.ca);
        Clients clients(server);
        TestClient& client = clients.Connected();
        EXPECT_FALSE(client.rec.Saw("connected"));
        // Separates a refusal from a wait that merely ran out of time, where neither event would
        // have been recorded.
        ASSERT_TRUE(client.rec.disconnected);
        // The recorder starts out with ClientRequest, so this value can only have come from the
        // disconnect callback.
        EXPECT_EQ(client.rec.cause, DisconnectCause::ConnectFailed);
        // Looks for fragments of the error text, so the wording around them may vary.
        for (const std::string& reason : c.reasons)
            EXPECT_NE(client.rec.detail.find(reason), std::string::npos) << client.rec.detail;
        // Nothing was spoken in the clear: the client got as far as no welcome.
        EXPECT_TRUE(client.frames.empty());
    }
}

// Opens a bare TCP connection to the TLS port and stays silent. The hello timeout of 0.2 has to
// cover this stage too, before any TLS or WebSocket exchange has begun.
TEST_F(Tls, ATlsHandshakeThatNeverComesEndsAtTheHelloDeadline) {
    const TestCertificates& certs = Certificates();
    TlsBackend server;
    std::string error;
    ASSERT_TRUE(server.Start(certs.serverCert, certs.serverKey, error, {"--hello-timeout", "0.2"}))
        << error;
    namespace asio = boost::asio;
    // The calls below are synchronous, so the context is never run.
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect(
        {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server.port())});
    // Room for one byte, so the read ends either when the server sends something or when the
    // connection ends.
    char byte = 0;
    boost::system::error_code ec;
    // Sends nothing: the server ends the connection on its own.
    asio::read(socket, asio::buffer(&byte, 1), ec);
    // eof means the server closed in an orderly way without sending a byte; a reset would give
    // another error, and a received byte would give none.
    EXPECT_EQ(ec, asio::error::eof) << ec.message();
}

}  // namespace
}  // namespace fs::testing
