// The room screens, driven by their buttons as a player would.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/GameSession.h"
#include "app/OnlineSettings.h"
#include "online/OnlineFixture.h"
#include "platform/net/WebSocketTransport.h"
#include "screens/RoomDisplay.h"
#include "screens/RoomPanels.h"
#include "screens/TablePanel.h"

namespace fs::test {
namespace {

// Adds short ways to reach a device's screens, so the tests can compare the panel shown with the
// root of the screen they expect.
class RoomScreens : public OnlineFixture {
  protected:
    SceneObject* Shown(int i) {
        return OnDevice(i, [&] { return Ui(i).ShownPanel(); });
    }
    template <typename T>
    T& Screen(int i) {
        // The panel is used without a check, so T must be a screen that the device's UI has.
        return *Ui(i).panels().Get<T>();
    }
    template <typename T>
    SceneObject* Root(int i) {
        return Screen<T>(i).root();
    }
    // Takes the rows in the order they hang in the list. The pointers are only good until the list
    // is built again, so fetch them anew after a refresh.
    std::vector<RoomDisplay*> Rows(int i) {
        std::vector<RoomDisplay*> rows;
        SceneObject* content = Screen<CustomRoomScreen>(i).rows();
        for (int k = 0; k < content->childCount(); ++k)
            rows.push_back(content->GetChild(k)->GetComponent<RoomDisplay>());
        return rows;
    }
};

TEST_F(RoomScreens, PlayOnlineGoesFromTheConnectingScreenToTheWaitingTable) {
    AddDevice();
    OnDevice(0, [&] { Ui(0).MultiplayerButton(); });
    EXPECT_EQ(Shown(0), Root<ConnectingScreen>(0));
    ASSERT_TRUE(RunUntil([&] { return Net(0).InRoom(); }, 20));
    // A condition that is never true just lets the time run, here so that the table can settle
    // after the room is joined.
    RunUntil([] { return false; }, 0.5);
    EXPECT_TRUE(Ui(0).m_gamePanel->activeSelf());
    EXPECT_TRUE(Ui(0).Table().m_room.waiting->activeSelf());
    EXPECT_EQ(Ui(0).Table().m_room.roomName->text, "room");     // room#N#, never its suffix
    EXPECT_FALSE(Ui(0).Table().m_room.fillBots->activeSelf());  // a random room fills by its timer
}

TEST_F(RoomScreens, ALostConnectionIsMadeAgainWhenThePlayerAsksForTheRooms) {
    AddDevice();
    // Cuts the connection below the UI, so the button pressed later has to notice and connect
    // again by itself.
    OnDevice(0, [&] { devices[0].client->Disconnect(); });
    RunUntil([] { return false; }, 0.5);
    ASSERT_FALSE(NetManager::m_isConnected);
    OnDevice(0, [&] { Ui(0).CustomRoomButton(); });
    EXPECT_EQ(Shown(0), Root<ConnectingScreen>(0));
    EXPECT_NE(Screen<ConnectingScreen>(0).text().find("inproc"), std::string::npos)
        << "the connecting screen names the server";
    ASSERT_TRUE(RunUntil([&] { return Shown(0) == Root<CustomRoomScreen>(0); }, 5));
}

// A server that refuses the connection: the offline screen comes as soon as the refusal does,
// and says which server it tried; Escape and its button go back to the menu.
TEST(RoomScreensRefused, TheOfflineScreenFollowsTheRefusalAndNamesTheServer) {
    // A port nobody listens on: one the system gave out and took back.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    // The zeroed sin_port asks the system to pick any free port.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    // bind does not write the chosen port back into addr, so it is read from the socket here.
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    // The socket never listened and is closed now, so a connection to its port is refused at once
    // instead of running into a timeout.
    close(probe);
    const std::string url = "ws://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    CloudService::ResetCache();
    std::unique_ptr<ProtocolClient> client = MakeWebSocketMultiplayer();
    auto session = GameSession::OpenInMemory();
    // The session gets a plain pointer while the client stays owned by this test, so the client
    // has to outlive the session; see the order of the resets at the end.
    session->UseMultiplayer(client.get(), OnlineSettings(url));
    session->Load();
    ASSERT_TRUE(session->driver().RunUntil(GameSession::AtMainMenu, 30));
    UIManager& ui = *UIManager::m_instance;
    NetManager& net = *NetManager::m_instance;
    // The first connection fails on a thread of its own; no game time passes meanwhile.
    auto untilRefused = [&] {
        // Frame(0) lets the scene take in the result without moving game time, and the sleep gives
        // the connecting thread real time. After 20000 rounds, at least 20 seconds, it gives up
        // and returns false.
        for (int i = 0; i < 20000 && net.Connecting(); ++i) {
            session->scene().Frame(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !net.Connecting();
    };
    // The attempt made while loading must be over first, or the button below would meet a
    // connection still being made.
    ASSERT_TRUE(untilRefused());
    ui.CustomRoomButton();  // connects again
    EXPECT_EQ(ui.ShownPanel(), ui.panels().Get<ConnectingScreen>()->root());
    ASSERT_TRUE(untilRefused());
    // Half a second of game time in two frames is all the connecting screen gets after the
    // refusal.
    session->scene().Frame(0.25);
    session->scene().Frame(0.25);
    EXPECT_EQ(ui.ShownPanel(), ui.panels().Get<OfflineScreen>()->root())
        << "the wait outlived the refusal";
    const std::string offline = ui.panels().Get<OfflineScreen>()->text();
    EXPECT_NE(offline.find(url), std::string::npos) << offline;
    ui.panels().Back();
    EXPECT_EQ(ui.ShownPanel(), ui.MainMenuRoot());
    // The session goes first, as it was given a pointer to the client.
    session.reset();
    client.reset();
    CloudService::ResetCache();
}

TEST_F(RoomScreens, TheCustomRoomListSearchPasswordRowAndWrongPasswordMessage) {
    AddDevice();
    AddDevice();
    OnDevice(0, [&] { Net(0).CreateCustomRoom("Locked#1#", "pw", "2000", "CUSTOM"); });
    ASSERT_TRUE(RunUntil([&] { return Net(0).InRoom(); }, 5));
    // A custom room shows its host this button; the random room in the first test does not.
    EXPECT_TRUE(Ui(0).Table().m_room.fillBots->activeSelf());  // the host's fill button
    OnDevice(1, [&] { Ui(1).CustomRoomButton(); });
    // The room list comes from the server, so the row is waited for before anything reads it.
    ASSERT_TRUE(
        RunUntil([&] { return Screen<CustomRoomScreen>(1).rows()->childCount() == 1; }, 20));
    EXPECT_EQ(Shown(1), Root<CustomRoomScreen>(1));
    RoomDisplay* row = Rows(1).front();
    EXPECT_EQ(row->m_roomNameText->text, "Locked");  // never the suffix
    EXPECT_EQ(row->m_entranceFeeText->text, "2000");
    EXPECT_TRUE(row->m_passwordInputFiled->object().activeSelf());
    EXPECT_TRUE(row->m_passwordInputFiled->secret) << "a password is shown masked";
    // The password field is still empty, so there is nothing to join with yet.
    EXPECT_FALSE(row->m_joinRoomButton->interactable);
    // Search: case-insensitive parts of the name.
    for (auto [text, shown] : {std::pair{"LOCK", true}, {"open", false}, {"", true}}) {
        // "LOCK" finds "Locked", "open" hides the row, and the empty text brings it back, which
        // the steps below need.
        OnDevice(1, [&] { Screen<CustomRoomScreen>(1).search()->EndEditFromUser(text); });
        EXPECT_EQ(row->object().activeSelf(), shown) << text;
    }
    // A typed password enables join; a wrong one is refused by the server, shown, not charged.
    OnDevice(1, [&] { row->m_passwordInputFiled->EndEditFromUser("nope"); });
    EXPECT_TRUE(row->m_joinRoomButton->interactable);
    OnDevice(1, [&] { row->m_joinRoomButton->Press(); });
    EXPECT_EQ(Shown(1), Root<ConnectingScreen>(1));
    // The refusal has to lead back to the list, not leave the player on the connecting screen.
    ASSERT_TRUE(RunUntil([&] { return Shown(1) == Root<CustomRoomScreen>(1); }, 5));
    EXPECT_EQ(Screen<CustomRoomScreen>(1).message(), "Wrong password.");
    EXPECT_EQ(Coins(1), devices[1].coinsAtStart);
    // Refresh never leaves rows of an earlier list behind.
    for (int k = 0; k < 3; ++k)
        OnDevice(1, [&] { Ui(1).RefreshCustomRoomButton(); });
    // Gives the answers to all three refreshes time to arrive; if they added up, there would be
    // more than one row.
    RunUntil([] { return false; }, 1);
    EXPECT_EQ(Screen<CustomRoomScreen>(1).rows()->childCount(), 1);
    // The refreshes may have replaced the row, so the old pointer is not used again.
    row = Rows(1).front();
    OnDevice(1, [&] {
        row->m_passwordInputFiled->EndEditFromUser("pw");
        row->m_joinRoomButton->Press();
    });
    ASSERT_TRUE(RunUntil([&] { return Net(1).InRoom(); }, 5));
    // The fee of 2000 is taken on entering the room, and once only in spite of the refused attempt
    // before.
    EXPECT_EQ(Coins(1), devices[1].coinsAtStart - 2000);
}

TEST_F(RoomScreens, TheCreateFormCompletesFeeAndNameAndShowsOnlyTheName) {
    AddDevice();
    // The full name is the typed name, two # signs and what stands between them. For "abc" that is
    // 3 + 2 + 10 = 15; the 14 letters of the second name leave room for nothing between, so 14 + 2
    // = 16. An empty fee and 1499 both become 1500, while 3000 is kept.
    struct Case {
        const char* name;
        const char* fee;
        const char* fee_after;
        size_t length;  // of the room's full name; 0: refused, nothing charged
    } cases[] = {{"abc", "", "1500", 15},
                 {"abcdefghijklmn", "1499", "1500", 16},
                 {"", "3000", "3000", 0},
                 {"   ", "3000", "3000", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, since an earlier case may have paid for a room.
        const double coins = Coins(0);
        OnDevice(0, [&] {
            // Fills the fields without an edit event, so the fee has to be completed by the create
            // button itself.
            Screen<CreateRoomScreen>(0).nameField()->SetTextWithoutNotify(c.name);
            Screen<CreateRoomScreen>(0).feeField()->SetTextWithoutNotify(c.fee);
            Ui(0).CreateCustomRoomButton();
        });
        EXPECT_EQ(Screen<CreateRoomScreen>(0).feeField()->text(), c.fee_after);
        // The form keeps what the player typed: the suffix is never shown.
        EXPECT_EQ(Screen<CreateRoomScreen>(0).nameField()->text(), c.name);
        if (!c.length) {
            // Waits before checking, so that a room asked for by mistake would have time to
            // appear.
            RunUntil([] { return false; }, 1);
            EXPECT_FALSE(Net(0).InRoom());
            EXPECT_EQ(Screen<CreateRoomScreen>(0).message(), "Give the room a name.");
            EXPECT_EQ(Coins(0), coins);
            continue;
        }
        ASSERT_TRUE(RunUntil([&] { return Net(0).InRoom(); }, 5));
        const std::string name = Net(0).RoomName();
        EXPECT_TRUE(name.starts_with(std::string(c.name) + "#")) << name;
        EXPECT_TRUE(name.ends_with("#"));
        EXPECT_EQ(name.size(), c.length) << name;
        EXPECT_EQ(Ui(0).Table().m_room.roomName->text, c.name);
        // Leaves and waits for the lobby; otherwise InRoom could still be true from this room when
        // the next case checks it.
        OnDevice(0, [&] { devices[0].client->LeaveRoom(); });
        RunUntil([&] { return !Net(0).InRoom() && devices[0].client->InLobby(); }, 5);
    }
}

}  // namespace
}  // namespace fs::test
