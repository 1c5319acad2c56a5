// foursets-server with its accounts in PostgreSQL while the database server stops and returns:
// sign-ins and writes are refused with the reason, rooms and their calls go on, a write refused
// meanwhile is taken once sent again, and /metrics counts the failures.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstdio>
#include <regex>

#include "accounts/AccountPeer.h"
#include "accounts/AccountTestSupport.h"
#include "net/ChildServer.h"
#include "server/RawClient.h"
#include "support/PostgresProcess.h"

namespace fs::testing {
namespace {

namespace p = protocol;
namespace http = boost::beast::http;

constexpr const char* kPassword = "correct horse battery";

// The value of one sample of the server's /metrics; -1 when absent.
double Scraped(int port, const std::string& series) {
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                                  static_cast<unsigned short>(port)));
    http::request<http::empty_body> request{http::verb::get, "/metrics", 11};
    request.set(http::field::host, "127.0.0.1");
    http::write(stream, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    const std::string& body = response.body();
    const std::size_t at = body.find("\n" + series + " ");
    return at == std::string::npos ? -1 : std::stod(body.substr(at + series.size() + 2));
}

p::WriteProfile CoinWrite(double add, std::int64_t op) {
    p::WriteProfile w;
    w.key = "COIN";
    w.add = true;
    w.value = add;
    w.device = "phone";
    w.op = op;
    return w;
}

TEST(PostgresOutageTest, SignInsWaitRoomsGoOnAndNoWriteIsLost) {
    PostgresProcess postgres;
    std::string error;
    ASSERT_TRUE(postgres.Start(error)) << error;
    ASSERT_TRUE(postgres.CreateDatabase("accounts", error)) << error;
    ChildServer server;
    ASSERT_TRUE(
        server.Start(QuickAccountServer(postgres.Uri("accounts"), {"--metrics-port", "0"}), error))
        << error;
    auto line = server.NextLine(20);
    std::smatch m;
    ASSERT_TRUE(line && std::regex_match(*line, m, std::regex(R"(metrics on [0-9.]+:(\d+))")));
    const int metrics = std::stoi(m[1]);

    AccountPeer alice(server.port());
    alice.AskFor<p::SignedIn>(p::SignUp{0, "alice", kPassword});
    alice.AskFor<p::ProfileWritten>(CoinWrite(100, 1));
    RawClient host(server.port()), guest(server.port());
    ASSERT_FALSE(host.Greet().empty());
    ASSERT_FALSE(guest.Greet().empty());
    p::CreateRoom create;
    create.room = "table";
    host.Send(create);
    ASSERT_TRUE(host.ReadUntil<p::JoinedRoom>());
    guest.Send(p::JoinRoom{"table", "", {}});
    ASSERT_TRUE(guest.ReadUntil<p::JoinedRoom>());
    const std::string errorsSeries = "foursets_backend_errors_total{backend=\"postgresql\"}";
    EXPECT_LE(Scraped(metrics, errorsSeries), 0);

    postgres.Stop();
    // The write is refused, not taken: the device keeps it and sends it again.
    p::AccountReply refused = alice.Ask(CoinWrite(50, 2));
    ASSERT_TRUE(std::holds_alternative<p::AccountRefused>(refused));
    EXPECT_EQ(std::get<p::AccountRefused>(refused).code, p::acc::kInternal);
    EXPECT_NE(std::get<p::AccountRefused>(refused).message.find("cannot be reached"),
              std::string::npos);
    AccountPeer other(server.port());
    p::AccountReply signIn = other.Ask(p::SignIn{0, "alice", kPassword});
    ASSERT_TRUE(std::holds_alternative<p::AccountRefused>(signIn));
    EXPECT_EQ(std::get<p::AccountRefused>(signIn).code, p::acc::kInternal);
    EXPECT_NE(std::get<p::AccountRefused>(signIn).message.find("cannot be reached"),
              std::string::npos);
    // The room's calls and new rooms do not need the accounts.
    host.Send(p::Call{"RPCPlayCard", {std::string("3-14")}, p::Target::Others, 0});
    ASSERT_TRUE(guest.ReadUntil<p::Rpc>());
    RawClient late(server.port());
    ASSERT_FALSE(late.Greet().empty());
    create.room = "second table";
    late.Send(create);
    ASSERT_TRUE(late.ReadUntil<p::JoinedRoom>());
    EXPECT_GE(Scraped(metrics, errorsSeries), 2);

    ASSERT_TRUE(postgres.Start(error)) << error;
    const p::ProfileWritten written = alice.AskFor<p::ProfileWritten>(CoinWrite(50, 2));
    EXPECT_EQ(std::get<double>(written.entry.value), 15150);
    EXPECT_EQ(other.AskFor<p::SignedIn>(p::SignIn{0, "alice", kPassword}).account, "alice");
    // Sent once more (its answer was lost, say), it still counts once.
    EXPECT_EQ(std::get<double>(alice.AskFor<p::ProfileWritten>(CoinWrite(50, 2)).entry.value),
              15150);
}

TEST(PostgresOutageTest, AServerThatCannotBeReachedStopsTheStartWithoutItsPassword) {
    PostgresProcess postgres;
    std::string error;
    ASSERT_TRUE(postgres.Start(error)) << error;
    const std::string port = std::to_string(postgres.port());
    // A database that does not exist, and a server that does not listen.
    for (const std::string& uri :
         {"postgresql://fs:hunter2secret@127.0.0.1:" + port + "/none",
          std::string("postgresql://fs@127.0.0.1:1/none?password=hunter2secret")}) {
        FILE* pipe = popen((ServerPath() + " --port 0 --accounts '" + uri + "' 2>&1").c_str(), "r");
        ASSERT_TRUE(pipe);
        std::string out;
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe))
            out += buf;
        EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 1) << out;
        EXPECT_NE(out.find("cannot reach the accounts database"), std::string::npos) << out;
        EXPECT_NE(out.find("***"), std::string::npos) << out;
        EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace fs::testing
