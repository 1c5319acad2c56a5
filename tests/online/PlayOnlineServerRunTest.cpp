// `foursets play-online` on a foursets-server that offers server-run rooms: by default the
// server runs the match (four devices follow it, agree, verify every deal, and are never sent
// a card of another seat before it is played); with --master-run the device runs it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "net/ChildServer.h"
#include "net/TapProxy.h"

namespace fs {
namespace {

// Reads everything the shell command writes to stdout, then lets pclose wait for its end. status
// is the raw wait status: 0 only when the command exits with 0, and -1 when popen could not start
// a shell. stderr is not collected unless cmd redirects it.
std::string RunCommand(const std::string& cmd, int& status) {
    FILE* pipe = ::popen(cmd.c_str(), "r");
    std::string out;
    if (!pipe) {
        status = -1;
        return out;
    }
    char buf[4096];
    // A line longer than the buffer comes in several pieces that are joined again. Reading to the
    // end before pclose also keeps a talkative child from blocking on a full pipe.
    while (std::fgets(buf, sizeof buf, pipe))
        out += buf;
    status = ::pclose(pipe);
    return out;
}

// Builds shell text, not an argument list: data is put in single quotes, so it must contain none
// itself, while url and rest go in as they are and rest may hold several options. The idle-seat
// test searches this text for "--time-scale 50", so the two must change together.
std::string PlayOnline(const std::string& url, const std::string& data, const std::string& rest) {
    return "'" + std::string(FOURSETS_GAME_PATH) + "' play-online --server " + url +
           " --time-scale 50 --data-dir '" + data + "' " + rest;
}

// Every card code in a text: the whole text, or the pieces of "USERID:CODE,CODE,...".
void CardCodesIn(const std::string& text, std::vector<std::string>& out) {
    // A suit 0 to 3 and a rank 2 to 14, which makes 4 * 13 = 52 codes: "2-14" is one, "4-3" and
    // "0-1" are not. The regex has to match a whole piece, so digits inside a longer word do not
    // count.
    static const std::regex code("[0-3]-([2-9]|1[0-4])");
    size_t at = 0;
    // "7:0-2,1-14" has 10 characters: the pieces are "7", "0-2" and "1-14", after which at is 11
    // and the loop ends. With <= an empty text gives one empty piece, which matches nothing.
    while (at <= text.size()) {
        size_t end = text.find_first_of(":,", at);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(at, end - at);
        if (std::regex_match(piece, code))
            out.push_back(std::move(piece));
        at = end + 1;
    }
}

// Goes down through arrays and objects to each string in them. Iterating an object gives its
// values, so keys are not searched, and numbers, booleans and null add nothing.
void CardCodesIn(const nlohmann::json& j, std::vector<std::string>& out) {
    if (j.is_string()) {
        CardCodesIn(j.get<std::string>(), out);
    } else if (j.is_array() || j.is_object()) {
        for (const auto& item : j)
            CardCodesIn(item, out);
    }
}

// What one device was sent, hand by hand: each message may name only the device's own cards
// and the cards played so far in that hand; the reveal after the last trick shows nothing
// that was not played.
struct WireCheck {
    int hands = 0;     // commitments
    int ownHands = 0;  // hands of 13 sent to this device
    // Collected rather than asserted on the spot, so the test can compare the whole list with an
    // empty one and name the device.
    std::vector<std::string> faults;

    // Frames must be given in the order they were sent, because whether a card may be named
    // depends on what came earlier in the hand. Commitment, own hand and reveal are handled and
    // left early; everything else goes through the card scan at the end.
    void Message(const std::string& frame) {
        const nlohmann::json m = nlohmann::json::parse(frame, nullptr, false);
        if (m.is_discarded()) {
            faults.push_back("not JSON: " + frame.substr(0, 80));
            return;
        }
        // Stays empty for a message that is not an rpc. Such a message skips the branches below
        // but is still scanned for cards.
        const std::string method = m.value("t", "") == "rpc" ? m.value("method", "") : "";
        const nlohmann::json args = m.value("args", nlohmann::json::array());
        if (method == "RPCDealCommit") {
            // A commitment opens a new hand. Forgetting the cards of the last one makes them
            // foreign again until they are dealt or played anew.
            ++hands;
            own.clear();
            played.clear();
            gotOwn = false;
            return;
        }
        if (method == "RPCSetHand") {
            // One hand of exactly 13 is allowed after each commitment. gotOwn is cleared only by
            // the next commitment, so a second RPCSetHand before that is a fault.
            if (gotOwn || !args.is_array() || args.empty() || args[0].size() != 13)
                faults.push_back("hand " + std::to_string(hands) + ": a second or odd hand");
            gotOwn = true;
            ++ownHands;
            for (const auto& c : args[0])
                own.insert(c.get<std::string>());
            return;
        }
        if (method == "RPCDealReveal") {
            // The device's own 13 cards stay in own all through the hand, so played must hold the
            // other 39 to make 52. The reveal returns before the scan.
            if (own.size() + played.size() != 52)
                faults.push_back("hand " + std::to_string(hands) +
                                 ": revealed before all of it "
                                 "was played");
            return;
        }
        // The cards of the set being played are noted before the scan, so this message may name
        // them although they are not in played yet. A foreign card elsewhere in the same message
        // is still found.
        if (method == "RPCPlayCard" && args.size() > 1)
            CardCodesIn(args[1], playing);
        std::vector<std::string> named;
        CardCodesIn(m, named);
        for (const std::string& c : named) {
            const bool known = own.count(c) || played.count(c) ||
                               std::find(playing.begin(), playing.end(), c) != playing.end();
            if (!known) {
                faults.push_back("hand " + std::to_string(hands) + ": " + c +
                                 " of another seat in " + frame.substr(0, 120));
                break;  // one line per message
            }
        }
        // Only after the scan do the cards count as played, and from then on later messages of the
        // hand may name them. Emptying playing keeps the exception to one message.
        played.insert(playing.begin(), playing.end());
        playing.clear();
    }

  private:
    // State of the current hand: own keeps the device's cards even after they are played, and
    // played grows with each RPCPlayCard.
    std::set<std::string> own, played;
    std::vector<std::string> playing;
    bool gotOwn = false;
};

// Puts a tap between each device and the server, lets the four processes play to the end, then
// compares three sources: the line each process prints, the frames each was sent, and the record
// each saved.
TEST(PlayOnlineServerRun, FourDevicesFollowTheServersMatchAndSeeOnlyTheirOwnCards) {
    testing::ChildServer server;
    std::string error;
    // The same pace as the --time-scale 50 that PlayOnline gives the devices.
    ASSERT_TRUE(server.Start({"--server-run", "--match-time-scale", "50"}, error)) << error;
    // The process id keeps test runs going on at the same time out of each other's files;
    // remove_all clears what an earlier process with the same id may have left.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("foursets-play-server-run-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    struct Device {
        testing::TapProxy tap;
        FILE* pipe = nullptr;
        std::string out;
        int status = -1;
    };
    // Held by pointer, so a device and its running tap stay at one address while the vector grows.
    std::vector<std::unique_ptr<Device>> devices;
    for (int i = 0; i < 4; ++i) {
        auto& d = *devices.emplace_back(std::make_unique<Device>());
        ASSERT_TRUE(d.tap.Start(server.port(), error)) << error;
        const std::string data = (dir / ("p" + std::to_string(i))).string();
        std::filesystem::create_directories(data);
        // No option: server-run is what a device asks for where the server offers it.
        const std::string cmd =
            "FOURSETS_ALIAS=Player" + std::to_string(i) + " " +
            PlayOnline(d.tap.url(), data,
                       i == 0 ? "--create table1 --fee 3000" : "--join table1 --fee 3000");
        d.pipe = ::popen(cmd.c_str(), "r");
        ASSERT_NE(d.pipe, nullptr);
    }
    // All four were started before the first read, since the match needs them all. While one is
    // read the others go on playing, their output waiting in their own pipes.
    for (auto& d : devices) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, d->pipe))
            d->out += buf;
        d->status = ::pclose(d->pipe);
    }

    // The first device to name a player sets that player's points hand by hand; each later device
    // must report the same list.
    std::map<std::string, std::vector<int>> handsByName;
    std::set<std::string> matchIds;
    // Per hand, the cards each device was dealt: four disjoint hands of 13.
    std::map<int, std::vector<std::set<std::string>>> dealtByHand;
    for (size_t i = 0; i < devices.size(); ++i) {
        Device& d = *devices[i];
        ASSERT_EQ(d.status, 0) << d.out;
        // The whole output has to be one JSON value, so any other text on stdout fails here.
        nlohmann::json line = nlohmann::json::parse(d.out, nullptr, false);
        ASSERT_FALSE(line.is_discarded()) << d.out;
        EXPECT_FALSE(line["master"].get<bool>()) << "the server is the master";
        ASSERT_TRUE(line.contains("match_id")) << d.out;
        EXPECT_EQ(line["deal_failures"], 0);
        matchIds.insert(line["match_id"].get<std::string>());
        size_t handsPlayed = 0;
        for (const auto& seat : line["seats"]) {
            auto hands = seat["hands"].get<std::vector<int>>();
            handsPlayed = hands.size();
            auto [it, fresh] = handsByName.emplace(seat["name"].get<std::string>(), hands);
            if (!fresh)
                EXPECT_EQ(it->second, hands) << seat["name"];
        }

        // One check spans all the connections of a device, so a hand that goes on after a
        // reconnect keeps its known cards.
        WireCheck wire;
        for (const auto& connection : d.tap.Stop()) {
            for (const std::string& frame : connection)
                wire.Message(frame);
        }
        EXPECT_EQ(wire.faults, std::vector<std::string>{}) << "device " << i;
        // As many commitments as hands played, and below as many own hands as commitments: no hand
        // went uncommitted and none was left undealt.
        EXPECT_EQ(static_cast<size_t>(wire.hands), handsPlayed) << "device " << i;
        EXPECT_EQ(wire.ownHands, wire.hands) << "device " << i;

        const std::string record = line["record"].get<std::string>();
        int verified = -1;
        // The verify command runs as a process of its own and has only the saved record to go by;
        // its output is shown if it fails.
        const std::string said = RunCommand(
            "'" + std::string(FOURSETS_GAME_PATH) + "' verify '" + record + "'", verified);
        EXPECT_EQ(verified, 0) << said;
        std::ifstream in(record);
        nlohmann::json saved = nlohmann::json::parse(in, nullptr, false);
        ASSERT_FALSE(saved.is_discarded()) << record;
        EXPECT_EQ(saved["hands"].size(), handsPlayed) << record;
        // The ranking saved is the match's end: every hand's points in each total.
        ASSERT_EQ(saved["ranking"].size(), 4u) << record;
        for (const auto& rank : saved["ranking"]) {
            // A ranking entry gives an index into the record's own seats. The printed line is
            // searched by name instead of by that index, because its seats need not be in the same
            // order.
            const std::string nick = saved["seats"][rank["seat"].get<size_t>()]["nickname"];
            int total = 0;
            for (const auto& seat : line["seats"]) {
                if (seat["name"] == nick) {
                    for (int points : seat["hands"].get<std::vector<int>>())
                        total += points;
                }
            }
            EXPECT_EQ(rank["points"].get<int>(), total) << nick << " in " << record;
        }
        for (const auto& hand : saved["hands"]) {
            EXPECT_TRUE(hand.contains("reveal")) << record;
            auto dealt = hand["dealt"].get<std::vector<std::string>>();
            EXPECT_EQ(dealt.size(), 13u);
            // Each record gives the 13 cards dealt to its own device, so after the four devices
            // every hand number should have four sets.
            dealtByHand[hand["hand"].get<int>()].emplace_back(dealt.begin(), dealt.end());
        }
    }
    // Not earlier: the records inside it are read in the loop above.
    std::filesystem::remove_all(dir);
    EXPECT_EQ(matchIds.size(), 1u) << "one match";
    EXPECT_EQ(handsByName.size(), 4u);
    ASSERT_FALSE(dealtByHand.empty());
    for (const auto& [hand, dealt] : dealtByHand) {
        ASSERT_EQ(dealt.size(), 4u) << "hand " << hand;
        std::set<std::string> all;
        for (const auto& own : dealt)
            all.insert(own.begin(), own.end());
        // Four sets of 13 merge into 52 only when they share no card; a single card dealt twice
        // would leave 51.
        EXPECT_EQ(all.size(), 52u) << "hand " << hand;
    }
}

// A file that cannot be opened gives an empty text, not an error.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The search goes on one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa".
int CountOf(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// A player who leaves the table alone on a device slower than the server: the server's timers
// ready its seat and play its turns. Its device lays the hand out in the server's order, closes
// its ready panel, plays the server's sets for the seat, and sends no late call of its own.
TEST(PlayOnlineServerRun, ASeatTheServersTimersPlayIsPlayedAlikeOnItsOwnDevice) {
    testing::ChildServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"--server-run", "--match-time-scale", "50"}, error)) << error;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("foursets-play-idle-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::filesystem::path hostData = dir / "host", idleData = dir / "idle";
    std::filesystem::create_directories(hostData);
    std::filesystem::create_directories(idleData);
    const std::string url = server.url();
    // The host runs in the background through popen while RunCommand below waits for the idle
    // device. Its output is read only after that.
    FILE* host = ::popen(
        ("FOURSETS_ALIAS=Host " + PlayOnline(url, hostData.string(), "--create idle --fill-at 2"))
            .c_str(),
        "r");
    ASSERT_NE(host, nullptr);
    // Half the server's pace: the server's time for a seat runs out before the device's own.
    std::string idleCmd = PlayOnline(url, idleData.string(), "--join idle --idle --log");
    // 15 is the length of "--time-scale 50". If PlayOnline no longer wrote that text, find would
    // give npos and replace would throw.
    idleCmd.replace(idleCmd.find("--time-scale 50"), 15, "--time-scale 25");
    int idleStatus = -1;
    // The log goes to a file of its own through stderr, which leaves stdout as the one JSON line
    // parsed below.
    const std::string idleOut = RunCommand(
        "FOURSETS_ALIAS=Idle " + idleCmd + " 2> '" + (dir / "idle.log").string() + "'", idleStatus);
    std::string hostOut;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, host))
        hostOut += buf;
    const int hostStatus = ::pclose(host);
    const std::string idleLog = ReadAll(dir / "idle.log");
    ASSERT_EQ(hostStatus, 0) << hostOut;
    ASSERT_EQ(idleStatus, 0) << idleOut << idleLog.substr(0, 4000);

    std::map<std::string, std::vector<int>> handsByName;
    int idleActor = 0;
    for (const std::string& out : {hostOut, idleOut}) {
        nlohmann::json line = nlohmann::json::parse(out, nullptr, false);
        ASSERT_FALSE(line.is_discarded()) << out;
        EXPECT_EQ(line["deal_failures"], 0) << out;
        int verified = -1;
        RunCommand("'" + std::string(FOURSETS_GAME_PATH) + "' verify '" +
                       line["record"].get<std::string>() + "' > /dev/null",
                   verified);
        EXPECT_EQ(verified, 0) << line["record"];
        for (const auto& seat : line["seats"]) {
            auto hands = seat["hands"].get<std::vector<int>>();
            auto [it, fresh] = handsByName.emplace(seat["name"].get<std::string>(), hands);
            if (!fresh)
                EXPECT_EQ(it->second, hands) << seat["name"] << ": both devices agree";
        }
        if (&out == &idleOut)
            idleActor = line["actor"].get<int>();
    }
    // Only two devices joined, yet both lines must tell of the same four players.
    EXPECT_EQ(handsByName.size(), 4u);
    EXPECT_GE(CountOf(idleLog, "NetManager the server readied this seat in its order"), 1)
        << idleLog.substr(0, 4000);
    EXPECT_EQ(CountOf(idleLog, "its order cannot be laid out"), 0);
    EXPECT_GE(CountOf(idleLog, "NetManager the server played this seat's turn"), 1);
    // Neither count can be negative, so a sum of 0 means that neither message was logged.
    EXPECT_EQ(CountOf(idleLog, "remote set refused") + CountOf(idleLog, "match step refused"), 0)
        << "the idle device took every set of the match";

    // The server is ended first, so that what RestOfOutput returns reaches to its exit.
    server.Signal(SIGINT);
    EXPECT_EQ(server.WaitExit(60), 0);
    const std::string said = server.RestOfOutput();
    EXPECT_EQ(
        CountOf(said, "server-run refused: room idle actor " + std::to_string(idleActor) + " "), 0)
        << "no late ready or set of the idle seat's own: " << said;
    std::filesystem::remove_all(dir);
}

TEST(PlayOnlineServerRun, MasterRunAsksForARoomTheDeviceRuns) {
    testing::ChildServer server;
    std::string error;
    // The server offers server-run here too, so only the device's --master-run can make the
    // difference.
    ASSERT_TRUE(server.Start({"--server-run"}, error)) << error;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("foursets-play-master-run-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    int status = -1;
    const std::string out = RunCommand(
        PlayOnline(server.url(), dir.string(), "--master-run --create solo --fill-at 1"), status);
    // Removed before the first assertion, so a failure leaves no files behind; the checks need
    // only the printed line.
    std::filesystem::remove_all(dir);
    ASSERT_EQ(status, 0) << out;
    nlohmann::json line = nlohmann::json::parse(out, nullptr, false);
    ASSERT_FALSE(line.is_discarded()) << out;
    EXPECT_TRUE(line["master"].get<bool>());
    EXPECT_FALSE(line.contains("match_id")) << "a master-run room commits to no deal";
}

}  // namespace
}  // namespace fs
