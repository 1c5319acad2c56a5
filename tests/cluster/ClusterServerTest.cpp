// Nodes of foursets-server sharing one lobby through a real redis-server: every node lists
// every node's rooms, creates and joins go where the room lives (the client library follows
// the redirect by itself), a killed node's rooms end and leave the lobby, Redis may go away
// and come back.
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <regex>
#include <set>
#include <thread>

#include "cluster/RedisProcess.h"
#include "net/ChildServer.h"
#include "net/Harness.h"
#include "net/TestCertificates.h"
#include "platform/net/WebSocketTransport.h"

namespace fs::testing {
namespace {

using namespace std::chrono_literals;
namespace http = boost::beast::http;

// The nodes of one cluster; a client connects to the node chosen last (see At).
class ClusterBackend final : public Backend {
  public:
    std::unique_ptr<ProtocolClient> MakeClient() override { return MakeWebSocketMultiplayer(); }
    std::string url() const override {
        return tls.count(current) ? "wss://127.0.0.1:" + std::to_string(nodes.at(current)->port())
                                  : nodes.at(current)->url();
    }
    std::string caFile() const override { return Certificates().caFile; }
    void Stop() override {}
    bool EndedCleanly() override { return true; }

    std::vector<std::unique_ptr<ChildServer>> nodes;
    std::set<std::size_t> tls;  // the nodes that speak wss://
    std::size_t current = 0;
};

std::string GetHttp(int port, const std::string& target, int& status) {
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    boost::asio::ip::tcp::resolver resolver(io);
    stream.connect(resolver.resolve("127.0.0.1", std::to_string(port)));
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1");
    http::write(stream, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    status = static_cast<int>(response.result_int());
    return response.body();
}

RoomOptions Listed(std::int64_t fee) {
    RoomOptions options;
    options.props = {{"FEE", fee}};
    options.lobbyProps = {"FEE"};
    return options;
}

class ClusterServer : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_redis.Start(error)) << error;
    }
    // Starts `count` nodes on the test's Redis, each with `extra` options too; the metrics port
    // of each is in m_metrics.
    void StartNodes(int count, const std::vector<std::string>& extra = {}) {
        for (int i = 0; i < count; ++i) {
            auto node = std::make_unique<ChildServer>();
            std::string error;
            std::vector<std::string> args{
                "--threads",        "2",   "--cluster",      m_redis.url(),
                "--cluster-expiry", "1.5", "--metrics-port", "0"};
            args.insert(args.end(), extra.begin(), extra.end());
            ASSERT_TRUE(node->Start(args, error)) << error;
            auto line = node->NextLine(20);
            std::smatch m;
            ASSERT_TRUE(line && std::regex_match(*line, m, std::regex(R"(metrics on .*:(\d+))")));
            m_metrics.push_back(std::stoi(m[1]));
            m_backend.nodes.push_back(std::move(node));
        }
        // Every node is in the cluster once its health says so.
        for (int port : m_metrics)
            ASSERT_TRUE(WaitHealth(port, 200));
    }
    bool WaitHealth(int port, int want) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            GetHttp(port, "/healthz", status);
            if (status == want)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // A client connected to node `node`.
    TestClient& At(std::size_t node) {
        m_backend.current = node;
        TestClient& c = m_clients.Connected();
        EXPECT_TRUE(c.rec.Saw("connected"));
        return c;
    }
    bool Outcome(TestClient& c, const std::string& event) {
        m_clients.PumpUntil([&] {
            return c.rec.Saw(event) || c.rec.Count("create_failed:name_taken") > 0 ||
                   c.rec.disconnected || c.rec.Saw("join_failed:not_found") ||
                   c.rec.Saw("create_failed:server_full");
        });
        return c.rec.Saw(event);
    }
    // The names of one room list `c` gets, or nullopt with `refused` when it is refused.
    std::optional<std::vector<std::string>> List(TestClient& c, const std::string& filter,
                                                 std::string* refused = nullptr) {
        const int before = c.rec.roomLists;
        c.rec.listRefused.clear();
        c.mp->GetRoomList("", filter);
        if (!m_clients.PumpUntil([&] { return c.rec.roomLists > before; }))
            return std::nullopt;
        if (!c.rec.listRefused.empty()) {
            if (refused)
                *refused = c.rec.listRefused;
            return std::nullopt;
        }
        std::vector<std::string> names;
        for (const RoomListEntry& e : c.rec.rooms)
            names.push_back(e.name);
        return names;
    }
    // Lists again (a few times a second, within the list rate) until `holds` says yes.
    bool ListUntil(TestClient& c, const std::string& filter,
                   const std::function<bool(const std::optional<std::vector<std::string>>&,
                                            const std::string&)>& holds) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::string refused;
            auto names = List(c, filter, &refused);
            if (holds(names, refused))
                return true;
            std::this_thread::sleep_for(250ms);
        }
        return false;
    }
    static bool Has(const std::optional<std::vector<std::string>>& names, const std::string& n) {
        return names && std::find(names->begin(), names->end(), n) != names->end();
    }
    // A call from `from` reaches `to`.
    bool CallArrives(TestClient& from, TestClient& to, const std::string& method) {
        from.mp->Call(method, {std::int64_t{1}}, RpcTarget::Others);
        return m_clients.PumpUntil([&] { return !to.rec.CallsOf(method).empty(); });
    }
    double Metric(int node, const std::string& series) {
        int status = 0;
        const std::string scrape = GetHttp(m_metrics.at(node), "/metrics", status);
        const std::size_t at = scrape.find("\n" + series + " ");
        return at == std::string::npos ? -1 : std::stod(scrape.substr(at + series.size() + 2));
    }

    RedisProcess m_redis;
    ClusterBackend m_backend;
    Clients m_clients{m_backend};
    std::vector<int> m_metrics;
};

TEST_F(ClusterServer, ThreeNodesShareOneLobbyAndSendEveryoneWhereTheRoomLives) {
    StartNodes(3);
    TestClient& host = At(0);
    host.mp->CreateRoom("alpha", Listed(1500), "");
    ASSERT_TRUE(Outcome(host, "created_room"));
    TestClient& other = At(1);
    other.mp->CreateRoom("beta", Listed(100), "");
    ASSERT_TRUE(Outcome(other, "created_room"));

    // Every node lists every node's rooms, through the same filter language.
    TestClient& guest = At(2);
    ASSERT_TRUE(ListUntil(guest, "", [](const auto& names, const std::string&) {
        return Has(names, "alpha") && Has(names, "beta");
    }));
    auto cheap = List(guest, "FEE < 1000");
    ASSERT_TRUE(cheap);
    EXPECT_EQ(*cheap, std::vector<std::string>{"beta"});

    // A join asked of node 2 ends in the room on node 0, and its calls go both ways.
    guest.mp->JoinRoom("alpha");
    ASSERT_TRUE(Outcome(guest, "joined_room")) << guest.rec.events.back();
    EXPECT_EQ(guest.mp->CurrentRoom()->players.size(), 2u);
    ASSERT_TRUE(m_clients.PumpUntil([&] { return host.rec.Saw("entered:2"); }));
    EXPECT_TRUE(CallArrives(guest, host, "RPCEmoji"));
    EXPECT_TRUE(CallArrives(host, guest, "RPCReady"));
    EXPECT_EQ(guest.rec.Count("connected"), 1)
        << "following a redirect is not a new connection to the game";

    // The room's player count reaches the lists of the other nodes.
    TestClient& lister = At(1);
    ASSERT_TRUE(ListUntil(lister, "FEE = 1500", [&](const auto& names, const std::string&) {
        return Has(names, "alpha") && lister.rec.rooms.size() == 1 &&
               lister.rec.rooms[0].players == 2;
    }));

    // A create of a name that lives elsewhere is sent there, where the name is taken.
    TestClient& copycat = At(2);
    copycat.mp->CreateRoom("beta", Listed(1), "");
    EXPECT_FALSE(Outcome(copycat, "created_room"));
    EXPECT_TRUE(copycat.rec.Saw("create_failed:name_taken"));
    TestClient& lost = At(1);
    lost.mp->JoinRoom("nowhere");
    EXPECT_FALSE(Outcome(lost, "joined_room"));
    EXPECT_TRUE(lost.rec.Saw("join_failed:not_found"));
    EXPECT_GE(Metric(2, "foursets_redirects_total"), 2);
    EXPECT_EQ(Metric(0, "foursets_cluster_reached"), 1);

    // A room that ends leaves every list, and its name is free on every node.
    other.mp->LeaveRoom();
    ASSERT_TRUE(ListUntil(guest, "", [](const auto& names, const std::string&) {
        return names && !Has(names, "beta");
    }));
    copycat.rec.events.clear();
    copycat.mp->CreateRoom("beta", Listed(1), "");
    EXPECT_TRUE(Outcome(copycat, "created_room"));
}

TEST_F(ClusterServer, TheClientFollowsARedirectOnlyWhereItIsSound) {
    const TestCertificates& certs = Certificates();
    ASSERT_TRUE(certs.ok()) << certs.error;
    StartNodes(1);                                                                  // 0: ws://
    StartNodes(1, {"--tls-cert", certs.serverCert, "--tls-key", certs.serverKey});  // 1: wss://
    m_backend.tls.insert(1);
    // 2 names node 0's address as its own: a redirect there sends the client back to node 0.
    StartNodes(1, {"--public-url", m_backend.nodes[0]->url()});
    const std::vector<std::pair<std::size_t, std::string>> rooms = {
        {0, "plain"}, {1, "secure"}, {2, "misnamed"}};
    for (const auto& [node, name] : rooms) {
        TestClient& host = At(node);
        host.mp->CreateRoom(name, Listed(1), "");
        ASSERT_TRUE(Outcome(host, "created_room")) << name;
    }
    // From ws:// to wss:// is followed; from wss:// to ws:// is not, nor a loop.
    const struct {
        std::size_t from;
        std::string room;
        std::string outcome;
    } cases[] = {{0, "secure", "joined_room"},
                 {1, "plain", "join_failed:not_found"},
                 {0, "misnamed", "join_failed:not_found"}};
    for (const auto& c : cases) {
        TestClient& guest = At(c.from);
        guest.mp->JoinRoom(c.room);
        EXPECT_TRUE(Outcome(guest, c.outcome)) << c.room << ": " << guest.rec.events.back();
        EXPECT_FALSE(guest.rec.disconnected) << c.room;
    }
}

TEST_F(ClusterServer, TwoNodesRacingToCreateOneNameExactlyOneWins) {
    StartNodes(2);
    for (int round = 0; round < 8; ++round) {
        TestClient& a = At(0);
        TestClient& b = At(1);
        const std::string name = "race" + std::to_string(round);
        a.mp->CreateRoom(name, Listed(1), "");
        b.mp->CreateRoom(name, Listed(1), "");
        auto decided = [](TestClient& c) {
            return c.rec.Saw("created_room") || c.rec.Saw("create_failed:name_taken") ||
                   c.rec.disconnected;
        };
        ASSERT_TRUE(m_clients.PumpUntil([&] { return decided(a) && decided(b); }));
        EXPECT_NE(a.rec.Saw("created_room"), b.rec.Saw("created_room")) << name;
        EXPECT_FALSE(a.rec.disconnected || b.rec.disconnected);
    }
}

TEST_F(ClusterServer, AKilledNodesRoomsEndAndLeaveTheLobbyWhileTheOthersGoOn) {
    StartNodes(3);
    TestClient& doomedHost = At(0);
    doomedHost.mp->CreateRoom("doomed", Listed(1), "");
    ASSERT_TRUE(Outcome(doomedHost, "created_room"));
    TestClient& doomedGuest = At(2);
    doomedGuest.mp->JoinRoom("doomed");
    ASSERT_TRUE(Outcome(doomedGuest, "joined_room"));
    TestClient& host = At(1);
    host.mp->CreateRoom("bystander", Listed(1), "");
    ASSERT_TRUE(Outcome(host, "created_room"));
    TestClient& guest = At(1);
    guest.mp->JoinRoom("bystander");
    ASSERT_TRUE(Outcome(guest, "joined_room"));
    TestClient& lister = At(2);
    ASSERT_TRUE(ListUntil(lister, "", [](const auto& names, const std::string&) {
        return Has(names, "doomed") && Has(names, "bystander");
    }));

    m_backend.nodes[0]->Signal(SIGKILL);
    // The room ends on both of its devices, the guest's redirected connection included.
    ASSERT_TRUE(m_clients.PumpUntil(
        [&] { return doomedHost.rec.disconnected && doomedGuest.rec.disconnected; }));
    EXPECT_EQ(doomedHost.rec.cause, DisconnectCause::ConnectionLost);
    EXPECT_EQ(doomedGuest.rec.cause, DisconnectCause::ConnectionLost);
    // It leaves the lobby once the node's key expires; its name comes free.
    ASSERT_TRUE(ListUntil(lister, "", [](const auto& names, const std::string&) {
        return Has(names, "bystander") && !Has(names, "doomed");
    }));
    TestClient& heir = At(2);
    heir.mp->CreateRoom("doomed", Listed(1), "");
    EXPECT_TRUE(Outcome(heir, "created_room"));
    // The other node's room noticed nothing.
    EXPECT_TRUE(CallArrives(host, guest, "RPCReady"));
    EXPECT_TRUE(CallArrives(guest, host, "RPCEmoji"));
    EXPECT_FALSE(host.rec.disconnected || guest.rec.disconnected);
    EXPECT_TRUE(host.rec.serviceErrors.empty());
}

TEST_F(ClusterServer, WithoutRedisRoomsGoOnListsAndCreatesAreRefusedAndItAllComesBack) {
    StartNodes(2);
    TestClient& host = At(0);
    host.mp->CreateRoom("kept", Listed(1), "");
    ASSERT_TRUE(Outcome(host, "created_room"));
    TestClient& guest = At(1);
    guest.mp->JoinRoom("kept");
    ASSERT_TRUE(Outcome(guest, "joined_room"));
    TestClient& lister = At(1);

    m_redis.Kill();
    ASSERT_TRUE(WaitHealth(m_metrics[0], 503));
    int status = 0;
    EXPECT_NE(GetHttp(m_metrics[0], "/healthz", status).find("cluster unreachable"),
              std::string::npos);
    EXPECT_GT(Metric(0, "foursets_backend_errors_total{backend=\"redis\"}"), 0);
    EXPECT_EQ(Metric(0, "foursets_cluster_reached"), 0);
    ASSERT_TRUE(ListUntil(lister, "", [](const auto&, const std::string& refused) {
        return refused.find("the lobby is unreachable") != std::string::npos;
    }));
    TestClient& creator = At(0);
    creator.mp->CreateRoom("new", Listed(1), "");
    EXPECT_FALSE(Outcome(creator, "created_room"));
    EXPECT_TRUE(creator.rec.Saw("create_failed:server_full"));
    // The running room goes on.
    EXPECT_TRUE(CallArrives(guest, host, "RPCEmoji"));
    EXPECT_TRUE(CallArrives(host, guest, "RPCReady"));

    // Redis comes back empty: the nodes write their rooms again.
    std::string error;
    ASSERT_TRUE(m_redis.Start(error)) << error;
    ASSERT_TRUE(WaitHealth(m_metrics[0], 200));
    ASSERT_TRUE(ListUntil(
        lister, "", [](const auto& names, const std::string&) { return Has(names, "kept"); }));
    TestClient& copycat = At(1);
    copycat.mp->CreateRoom("kept", Listed(1), "");
    EXPECT_TRUE(Outcome(copycat, "create_failed:name_taken")) << "the name is held again";
    creator.rec.events.clear();
    creator.mp->CreateRoom("new", Listed(1), "");
    EXPECT_TRUE(Outcome(creator, "created_room"));
    EXPECT_FALSE(host.rec.disconnected || guest.rec.disconnected);
}

}  // namespace
}  // namespace fs::testing
