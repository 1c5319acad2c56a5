// The profile on the account service as the game sees it: two devices of one account (two
// local copies, one server), and a device that plays offline and comes back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "accounts/AccountTestSupport.h"
#include "net/ChildServer.h"
#include "platform/net/WebSocketTransport.h"
#include "platform/remote/RemoteCloudStore.h"

namespace fs::testing {
namespace {

namespace p = protocol;

constexpr const char* kPassword = "correct horse battery";

// One device: a connection, the store over it, and the main-thread queue it posts to.
struct Device {
    explicit Device(const std::string& path)
        : store(path, client, [this](std::function<void()> task) { posted.push_back(task); }) {
        client.SetWakeSignal(signal);
        client.onPushed = [this](const p::AccountReply& r) { store.Pushed(r); };
        store.initialised.Subscribe([this](bool ok) { initialised = ok; });
        store.changedElsewhere.Subscribe(
            [this](CloudChangeReason, const CloudKeyValueStore::ChangedKeys& keys) {
                for (const std::string& k : *keys)
                    changed.push_back(k);
            });
    }
    // Runs what has arrived and what was posted.
    void Pump() {
        client.Poll();
        store.Pump();
        std::vector<std::function<void()>> tasks;
        tasks.swap(posted);
        for (auto& t : tasks)
            t();
    }

    std::shared_ptr<WakeSignal> signal = std::make_shared<WakeSignal>();
    AccountClient client{MakeWebSocketTransport};
    std::vector<std::function<void()>> posted;
    RemoteCloudStore store;
    std::optional<bool> initialised;
    std::vector<std::string> changed;
};

class RemoteStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = FreshTestDir("remote-");
        std::string error;
        ASSERT_TRUE(m_server.Start(QuickAccountServer(m_dir + "/server.sqlite"), error)) << error;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::unique_ptr<Device> NewDevice(const std::string& name) {
        return std::make_unique<Device>(
            RemoteCloudStore::PathFor(m_dir + "/" + name, m_server.url(), "alice"));
    }
    // Pumps the devices until `done` holds (false when it does not within a generous time).
    bool Until(std::initializer_list<Device*> devices, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            for (Device* d : devices) {
                std::uint64_t seen = d->signal->count();
                d->Pump();
                if (done())
                    return true;
                d->signal->WaitChange(
                    seen, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
            }
        }
        return true;
    }
    // Connects the device and signs it in (up, for the first), then tells its store.
    void Connect(Device& d, p::AccountRequest request) {
        d.client.Open(m_server.url());
        ASSERT_TRUE(Until({&d}, [&] { return d.client.IsOpen(); }));
        std::optional<p::AccountReply> answer;
        d.client.Request(request, [&](const p::AccountReply& r) { answer = r; });
        ASSERT_TRUE(Until({&d}, [&] { return answer.has_value(); }));
        ASSERT_TRUE(std::holds_alternative<p::SignedIn>(*answer));
        if (!std::get<p::SignedIn>(*answer).token.empty())
            m_token = std::get<p::SignedIn>(*answer).token;
        d.store.SignedIn();
    }
    void Start(Device& d, p::AccountRequest request) {
        Connect(d, std::move(request));
        d.store.Initialise();
        ASSERT_TRUE(Until({&d}, [&] { return d.initialised.has_value(); }));
        ASSERT_TRUE(*d.initialised);
    }

    std::string m_dir;
    ChildServer m_server;
    std::string m_token;
};

TEST_F(RemoteStoreTest, TwoDevicesAddUpTheirCoinsAndSeeEachOthersNickname) {
    auto a = NewDevice("phone"), b = NewDevice("tablet");
    Start(*a, p::SignUp{0, "alice", kPassword});
    Start(*b, p::SignIn{0, "alice", kPassword});
    ASSERT_TRUE(Until({a.get(), b.get()}, [&] { return b->store.GetDouble("COIN") == 15000; }));

    // A reward on each at the same moment, each computed from the balance it shows.
    a->store.SetDouble("COIN", a->store.GetDouble("COIN") + 500);
    b->store.SetDouble("COIN", b->store.GetDouble("COIN") + 700);
    EXPECT_TRUE(Until({a.get(), b.get()},
                      [&] {
                          return a->store.pending() == 0 && b->store.pending() == 0 &&
                                 a->store.GetDouble("COIN") == 16200 &&
                                 b->store.GetDouble("COIN") == 16200;
                      }))
        << a->store.GetDouble("COIN") << " " << b->store.GetDouble("COIN");
    EXPECT_EQ(b->store.GetDouble("PEAKCOIN"), 30000);

    b->changed.clear();
    a->store.SetString("NICKNAME", "Ally");
    EXPECT_TRUE(
        Until({a.get(), b.get()}, [&] { return b->store.GetString("NICKNAME") == "Ally"; }));
    EXPECT_NE(std::find(b->changed.begin(), b->changed.end(), "NICKNAME"), b->changed.end());
}

TEST_F(RemoteStoreTest, ADeviceThatPlayedOfflineMergesOnReconnect) {
    auto a = NewDevice("phone"), b = NewDevice("tablet");
    Start(*a, p::SignUp{0, "alice", kPassword});
    ASSERT_TRUE(Until({a.get()}, [&] { return a->store.pending() == 0; }));
    const std::string token = m_token;

    // The phone loses the server and plays on; it is started again, still offline, from its
    // copy, which keeps the queued coins.
    a->client.Close();
    a->store.SignedOut(false);
    a->store.SetDouble("COIN", a->store.GetDouble("COIN") - 1500);
    a->store.SetDouble("COIN", a->store.GetDouble("COIN") + 1800);
    EXPECT_EQ(a->store.pending(), 2u);
    a.reset();
    a = NewDevice("phone");
    a->store.Initialise();
    ASSERT_TRUE(Until({a.get()}, [&] { return a->initialised.has_value(); }));
    EXPECT_TRUE(*a->initialised);
    EXPECT_EQ(a->store.GetDouble("COIN"), 15300);

    // Meanwhile the tablet earned coins online.
    Start(*b, p::SignIn{0, "alice", kPassword});
    b->store.SetDouble("COIN", b->store.GetDouble("COIN") + 200);
    ASSERT_TRUE(Until({b.get()}, [&] { return b->store.pending() == 0; }));

    // Back online with the kept token: both devices end with every change.
    Connect(*a, p::Resume{0, token});
    EXPECT_TRUE(Until({a.get(), b.get()},
                      [&] {
                          return a->store.pending() == 0 && a->store.GetDouble("COIN") == 15500 &&
                                 b->store.GetDouble("COIN") == 15500;
                      }))
        << a->store.GetDouble("COIN") << " " << b->store.GetDouble("COIN");
    EXPECT_NE(std::find(a->changed.begin(), a->changed.end(), "COIN"), a->changed.end());
}

TEST_F(RemoteStoreTest, ALongOfflineQueueReachesTheServerWhole) {
    auto a = NewDevice("phone");
    Start(*a, p::SignUp{0, "alice", kPassword});
    const std::string token = m_token;
    a->client.Close();
    a->store.SignedOut(false);
    // More writes than the server lets one connection have waiting, or send at once.
    for (int i = 0; i < 100; ++i)
        a->store.SetDouble("COIN", a->store.GetDouble("COIN") + 1);
    Connect(*a, p::Resume{0, token});
    EXPECT_TRUE(Until({a.get()}, [&] { return a->store.pending() == 0; }));
    auto b = NewDevice("tablet");
    Start(*b, p::SignIn{0, "alice", kPassword});
    EXPECT_EQ(b->store.GetDouble("COIN"), 15100);
    EXPECT_TRUE(a->client.IsOpen()) << "the queue went faster than the server allows";
}

TEST_F(RemoteStoreTest, ANewDeviceWithoutTheServerCannotStart) {
    auto a = NewDevice("phone");
    a->store.Initialise();
    a->store.SignedOut(true);
    ASSERT_TRUE(Until({a.get()}, [&] { return a->initialised.has_value(); }));
    EXPECT_FALSE(*a->initialised);
}

TEST(AccountClientTest, PasswordsGoOverPlainWebSocketOnlyToThisMachine) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {{"ws://127.0.0.1:4000", true},
                          {"ws://localhost:4000/x", true},
                          {"ws://[::1]:4000", true},
                          {"wss://example.org:443", true},
                          {"ws://example.org:4000", false},
                          {"ws://10.0.0.2:4000", false},
                          {"ws://127.0.0.1.example.org:1", false},
                          {"http://127.0.0.1:1", false}};
    for (const Case& c : cases)
        EXPECT_EQ(MaySendPassword(c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace fs::testing
