// What an operator does with foursets-server: a configuration file, the metrics and health
// port, and a drain on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "net/ChildServer.h"
#include "server/RawClient.h"
#include "server/Scrape.h"

namespace fs::testing {
namespace {

namespace p = protocol;

// Connects a client and completes the hello. A failed greeting is recorded but not stopped at, so
// the test goes on with a client the server has not welcomed and fails again at its next step.
std::unique_ptr<RawClient> Greeted(int port) {
    auto c = std::make_unique<RawClient>(port);
    EXPECT_FALSE(c->Greet().empty());
    return c;
}

// Waits for the answer before returning, so after true the room exists and another connection can
// join it or collide with its name.
bool Create(RawClient& c, const std::string& room) {
    p::CreateRoom create;
    create.room = room;
    c.Send(create);
    return c.ReadUntil<p::JoinedRoom>().has_value();
}

// The process id in the name keeps test processes that run side by side off each other's files;
// the same name used twice in one process overwrites the first file. The stream is a temporary,
// closed at the end of its statement, so the text is written out before a server is pointed at the
// path. The caller removes the file.
std::filesystem::path WriteFile(const std::string& name, const std::string& text) {
    auto path = std::filesystem::temp_directory_path() /
                (name + "-" + std::to_string(::getpid()) + ".toml");
    std::ofstream(path) << text;
    return path;
}

TEST(Operator, ConfigFileSetsOptionsAndTheCommandLineWins) {
    const auto file = WriteFile("fs-config", "app-id = \"fromfile\"\nmax-rooms = 1\n");
    ChildServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"--config", file.string()}, error)) << error;
    RawClient wrong(server.port());
    EXPECT_TRUE(wrong.Greet().empty()) << "the default app id is refused";
    RawClient right(server.port());
    p::Hello hello;
    hello.appId = "fromfile";
    hello.appVersion = "1";
    hello.protocol = p::kProtocolVersion;
    right.Send(hello);
    ASSERT_TRUE(right.ReadUntil<p::Welcome>());
    ASSERT_TRUE(Create(right, "one"));
    // The client is still in its room here, and SIGINT must end the server with status 0 all the
    // same.
    server.Signal(SIGINT);
    ASSERT_EQ(server.WaitExit(15), 0);

    // The same file again, now with the app id on the command line too. Greet sends the default
    // id, which the first server refused, so a welcome here proves that the command line won over
    // "fromfile".
    ChildServer overridden;
    ASSERT_TRUE(overridden.Start({"--config", file.string(), "--app-id", "foursets"}, error))
        << error;
    EXPECT_FALSE(RawClient(overridden.port()).Greet().empty());
    std::filesystem::remove(file);
}

TEST(Operator, ExampleConfigHoldsOnlyKnownOptionsAndUnknownOnesStopTheStart) {
    std::ifstream in(FOURSETS_EXAMPLE_CONFIG);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    // Port 0 lets the system pick a free port, so the example cannot collide with a server already
    // running. The pattern begins with the line break so that a longer key ending in "port" is
    // left alone; a port on the very first line would not be matched either.
    text = std::regex_replace(text, std::regex(R"(\nport = \d+)"), "\nport = 0");
    const auto example = WriteFile("fs-example", text);
    ChildServer server;
    std::string error;
    EXPECT_TRUE(server.Start({"--config", example.string()}, error)) << error;

    // An unknown key is a start-up error with exit status 2, not a warning: a misspelt option must
    // not leave the server running on a default.
    const auto bad = WriteFile("fs-bad", "no-such-option = 1\n");
    ChildServer refused;
    EXPECT_FALSE(refused.Start({"--config", bad.string()}, error));
    EXPECT_EQ(refused.WaitExit(15), 2);
    std::filesystem::remove(example);
    std::filesystem::remove(bad);
}

TEST(Operator, MetricsCountRoomsDeliveriesAndRefusals) {
    ChildServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"--metrics-port", "0", "--threads", "2"}, error)) << error;
    const int port = MetricsPort(server);
    ASSERT_GT(port, 0);
    auto a = Greeted(server.port());
    auto b = Greeted(server.port());
    ASSERT_TRUE(Create(*a, "counted"));
    b->Send(p::JoinRoom{"counted", "", {}});
    ASSERT_TRUE(b->ReadUntil<p::JoinedRoom>());
    // Sent only once b has read its JoinedRoom, since a call to the others reaches those who are
    // in the room. Reading the Rpc in turn puts the delivery before the scrape.
    a->Send(p::Call{"M", {std::string("x")}, p::Target::Others, 0});
    ASSERT_TRUE(b->ReadUntil<p::Rpc>());
    auto c = Greeted(server.port());
    // The name is still in use, so c is refused but stays connected. That is why the scrape below
    // shows three connections, two members and one room created.
    p::CreateRoom again;
    again.room = "counted";
    c->Send(again);
    ASSERT_TRUE(c->ReadUntil<p::JoinFailed>());

    const HttpAnswer scrape = Get(port, "/metrics");
    EXPECT_EQ(scrape.status, 200);
    EXPECT_EQ(Sample(scrape.body, "foursets_rooms"), 1) << scrape.body;
    EXPECT_EQ(Sample(scrape.body, "foursets_members"), 2);
    EXPECT_EQ(Sample(scrape.body, "foursets_connections"), 3);
    EXPECT_EQ(Sample(scrape.body, "foursets_rooms_created_total"), 1);
    // Three welcomes, two snapshots, an arrival, the call and the refusal at least.
    EXPECT_GE(Sample(scrape.body, "foursets_deliveries_total"), 8);
    EXPECT_GT(Sample(scrape.body, "foursets_delivered_bytes_total"), 0);
    EXPECT_EQ(Sample(scrape.body, "foursets_refusals_total{reason=\"join_name_taken\"}"), 1);
    EXPECT_NE(scrape.body.find("# TYPE foursets_deliveries_total counter"), std::string::npos);

    const HttpAnswer health = Get(port, "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "serving\n");
    EXPECT_EQ(Get(port, "/other").status, 404);
}

TEST(Operator, SigtermDrainsRunningRoomsAndRefusesNewOnes) {
    ChildServer server;
    std::string error;
    // The drain limit is far longer than the wait for the exit at the end, so an exit within that
    // wait can only come from the rooms having ended, not from the limit running out.
    ASSERT_TRUE(server.Start({"--metrics-port", "0", "--drain-seconds", "600"}, error)) << error;
    const int port = MetricsPort(server);
    ASSERT_GT(port, 0);
    auto a = Greeted(server.port());
    auto b = Greeted(server.port());
    ASSERT_TRUE(Create(*a, "running"));
    b->Send(p::JoinRoom{"running", "", {}});
    ASSERT_TRUE(b->ReadUntil<p::JoinedRoom>());
    // Connected before the signal because a draining server takes no new connections. It shows
    // that a client outside any room is told why it is refused instead of being cut off.
    auto lobby = Greeted(server.port());

    server.Signal(SIGTERM);
    // Reading this line first makes sure the signal has been handled; a health request sent
    // straight after the signal could still be answered with "serving".
    EXPECT_EQ(server.NextLine(20), "draining for at most 600 s");
    const HttpAnswer health = Get(port, "/healthz");
    EXPECT_EQ(health.status, 503);
    EXPECT_EQ(health.body, "draining\n");
    p::CreateRoom create;
    create.room = "late";
    lobby->Send(create);
    auto refused = lobby->ReadUntil<p::JoinFailed>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, "the server is draining");
    lobby->Send(p::ListRooms{"", ""});
    auto noList = lobby->ReadUntil<p::RoomListRefused>();
    ASSERT_TRUE(noList);
    EXPECT_EQ(noList->reason, "the server is draining");
    EXPECT_FALSE(RawClient(server.port()).ok()) << "a new connection was taken";

    // The match goes on, and the server closes once its last room has ended.
    a->Send(p::Call{"M", {std::string("still")}, p::Target::Others, 0});
    ASSERT_TRUE(b->ReadUntil<p::Rpc>());
    // With both members out the room ends. The lobby client is not closed by the test, so a
    // connection outside any room must not hold up the exit.
    a->Send(p::LeaveRoom{false});
    b->Send(p::LeaveRoom{false});
    EXPECT_EQ(server.WaitExit(30), 0);
}

}  // namespace
}  // namespace fs::testing
