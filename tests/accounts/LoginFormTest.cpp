// The game on a server's accounts: the sign-in form's messages for a taken name, a wrong
// password and a missing server, the profile loading once the player is signed in, signing out
// from Settings, playing offline on the local account, and the leaderboard and achievements
// screens showing the server's data.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "accounts/AccountPeer.h"
#include "accounts/AccountTestSupport.h"
#include "app/GameSession.h"
#include "app/LoginForm.h"
#include "app/RemoteSignIn.h"
#include "app/ServerServicePanels.h"
#include "net/ChildServer.h"
#include "platform/engine/DataDir.h"
#include "platform/engine/Widgets.h"
#include "platform/remote/AccountWait.h"
#include "profile/CloudService.h"
#include "screens/MenuPanels.h"
#include "screens/UIManager.h"

namespace fs::testing {
namespace {

constexpr const char* kPassword = "correct horse battery";

class LoginFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = FreshTestDir("login-");
        DataDir::Set(m_dir + "/device");
        std::string error;
        ASSERT_TRUE(m_server.Start(QuickAccountServer(m_dir + "/server.sqlite"), error)) << error;
    }
    void TearDown() override {
        m_form.reset();
        m_serverPanels.reset();
        if (m_remote)
            m_remote->client().Close();
        m_session.reset();
        m_remote.reset();
        DataDir::Set("");
        std::filesystem::remove_all(m_dir);
    }
    // The game on `url`, at its login panel with the form.
    void StartGame(const std::string& url) {
        LocalServicesConfig config;
        config.account = "carol";
        std::string error;
        m_session = GameSession::OpenLocal(config, &error);
        ASSERT_TRUE(m_session) << error;
        ::testing::internal::CaptureStderr();  // the hint to sign in
        m_remote = UseServerAccount(*m_session, url, config.account);
        ::testing::internal::GetCapturedStderr();
        m_panels = std::make_unique<ServicePanels>(m_session->scene(),
                                                   m_session->localGameServices(), "carol");
        m_serverPanels = std::make_unique<ServerServicePanels>(*m_panels, m_remote->games());
        m_session->Load(nullptr, nullptr, nullptr, m_serverPanels.get());
        m_form = std::make_unique<LoginForm>(m_session->scene(), *m_remote);
        // As the window does: the form goes, the account's connection ends, and the profile
        // is the local account's.
        m_form->onPlayOffline = [this] {
            m_offline = true;
            m_remote->client().Close();
            m_session->PlayOnLocalAccount(*m_panels);
        };
        m_session->driver().Step(0.1, 5);
        m_form->ShowIfSignedOut();
        ASSERT_TRUE(m_form->shown());
    }
    // Frames (with the network's answers) until `done` or a generous real-time limit.
    bool Until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            m_session->driver().Step(0.05);
            if (!m_offline)
                m_remote->Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    std::string Submit(bool signUp, const std::string& account, const std::string& password) {
        m_form->accountField()->SetTextWithoutNotify(account);
        m_form->passwordField()->SetTextWithoutNotify(password);
        m_form->Submit(signUp);
        Until(
            [&] { return !m_form->shown() || m_form->message().find("...") == std::string::npos; });
        return m_form->shown() ? m_form->message() : "";
    }

    std::string m_dir;
    ChildServer m_server;
    std::unique_ptr<GameSession> m_session;
    std::unique_ptr<RemoteAccount> m_remote;
    std::unique_ptr<ServicePanels> m_panels;
    std::unique_ptr<ServerServicePanels> m_serverPanels;
    std::unique_ptr<LoginForm> m_form;
    bool m_offline = false;
};

// The texts of the rows of the open screen whose names start with `prefix`, each with "!" in
// front when it is marked as the player's (or as unlocked).
std::vector<std::string> Rows(SceneObject* panel, const std::string& prefix) {
    std::vector<std::string> out;
    for (int i = 0; panel && i < panel->childCount(); ++i) {
        SceneObject* row = panel->GetChild(i);
        if (!row->name().starts_with(prefix))
            continue;
        const bool marked = row->GetComponent<Image>()->color.r > 0.5f;
        out.push_back((marked ? "!" : "") + row->GetChild(0)->GetComponent<Text>()->text);
    }
    return out;
}

TEST_F(LoginFormTest, SaysWhatWentWrongThenSignsInAndLoadsTheProfile) {
    AccountPeer(m_server.port())
        .AskFor<protocol::SignedIn>(protocol::SignUp{0, "carol", kPassword});
    StartGame(m_server.url());
    EXPECT_TRUE(m_form->passwordField()->secret);
    struct Case {
        bool signUp;
        const char* account;
        const char* password;
        const char* says;  // "": signed in
    };
    const Case cases[] = {
        {true, "carol", kPassword, "That account name is taken."},
        {false, "carol", "not the password", "Wrong account name or password."},
        {false, "", "", "Type an account name and a password."},
        {true, "x", kPassword, "An account name has 3 to 32 letters, digits, '_', '-' or '.'."},
        {true, "dave", "short", "A password has 8 to 128 characters."},
        {false, "carol", kPassword, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Submit(c.signUp, c.account, c.password), c.says) << c.account;
    ASSERT_TRUE(Until([] { return CloudService::m_loaded; }));
    EXPECT_EQ(CloudService::m_nickname, "carol");
    EXPECT_EQ(CloudService::m_coin, 15000);
    // The player stays signed in: the token is kept for the next launch.
    EXPECT_TRUE(TokenFile(DataDir::Get(), m_server.url(), "carol").Load());
}

TEST_F(LoginFormTest, SignOutInSettingsEndsTheAccountsSessionsAndShowsTheFormAgain) {
    const auto other = AccountPeer(m_server.port())
                           .AskFor<protocol::SignedIn>(protocol::SignUp{0, "carol", kPassword});
    StartGame(m_server.url());
    m_form->Tick();
    UIManager* ui = UIManager::m_instance;
    ASSERT_TRUE(ui && ui->RootOf<SettingsScreen>());
    // Signed out, then signed in, then signed out from Settings: the button is there only
    // while signed in.
    struct Step {
        const char* what;
        bool signedIn;
    };
    const Step steps[] = {{"before sign-in", false}, {"signed in", true}, {"signed out", false}};
    for (const Step& step : steps) {
        if (step.signedIn) {
            ASSERT_EQ(Submit(false, "carol", kPassword), "");
            ASSERT_TRUE(Until([] { return CloudService::m_loaded; }));
        } else if (std::string(step.what) == "signed out") {
            Button* button =
                ui->RootOf<SettingsScreen>()->Find("SignOutButton")->GetComponent<Button>();
            ui->SettingsButton();
            m_session->driver().Step(0.1, 3);
            ASSERT_TRUE(button->Press());
        }
        m_form->Tick();
        m_session->driver().Step(0.1, 2);
        EXPECT_EQ(ui->RootOf<SettingsScreen>()->Find("SignOutButton") != nullptr, step.signedIn)
            << step.what;
        EXPECT_EQ(m_form->shown(), !step.signedIn) << step.what;
        EXPECT_EQ(m_remote->games().IsAuthenticated(), step.signedIn) << step.what;
        EXPECT_EQ(TokenFile(DataDir::Get(), m_server.url(), "carol").Load().has_value(),
                  step.signedIn)
            << step.what;
    }
    // The open profile is carol's: another account waits for a new start.
    EXPECT_EQ(Submit(false, "erin", kPassword).rfind("the profile of carol is open", 0), 0u)
        << m_form->message();
    // The server ended every session of the account, another device's too.
    ASSERT_TRUE(Until([&] {
        auto reply = AccountPeer(m_server.port()).Ask(protocol::Resume{0, other.token});
        const auto* refused = std::get_if<protocol::AccountRefused>(&reply);
        return refused && refused->code == protocol::acc::kBadToken;
    }));
}

TEST_F(LoginFormTest, PlayOfflineLeavesTheServersAccountForThisMachinesOwn) {
    AccountPeer(m_server.port())
        .AskFor<protocol::SignedIn>(protocol::SignUp{0, "carol", kPassword});
    StartGame(m_server.url());
    // Signed in, the account's coins change; then the player signs out and plays offline.
    ASSERT_EQ(Submit(false, "carol", kPassword), "");
    ASSERT_TRUE(Until([] { return CloudService::m_loaded; }));
    CloudService::m_instance->SetCoin(4321);
    m_form->SignOut();
    ASSERT_TRUE(m_form->shown());
    SceneObject* form = m_session->scene().Find("LoginForm");
    SceneObject* button = form ? form->Find("PlayOfflineButton") : nullptr;
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->GetComponent<Button>()->Press());
    EXPECT_FALSE(m_form->shown());
    ASSERT_TRUE(Until(GameSession::AtMainMenu));
    // This machine's profile, not the account's: a fresh one, kept in the local store.
    EXPECT_EQ(CloudService::m_coin, 15000);
    CloudService::m_instance->SetCoin(777);
    m_session->driver().Step(0.1, 3);
    EXPECT_EQ(m_session->profileStore().GetDouble("COIN"), 777);
    EXPECT_FALSE(m_remote->client().IsOpen());
}

// An addition to the experience, which the server's leaderboard follows.
protocol::WriteProfile Experience(double points) {
    protocol::WriteProfile w;
    w.key = "EXPERIENCE";
    w.add = true;
    w.value = points;
    return w;
}

TEST_F(LoginFormTest, LeaderboardAndAchievementsShowTheServersData) {
    // Twelve other accounts with scores, two of them equal, and carol below all of them with
    // one achievement.
    for (int i = 0; i < 12; ++i) {
        AccountPeer peer(m_server.port());
        const std::string name = "player" + std::to_string(i);
        peer.AskFor<protocol::SignedIn>(protocol::SignUp{0, name, kPassword});
        peer.AskFor<protocol::ProfileWritten>(Experience(i == 11 ? 1000 : 100 + 10 * i));
    }
    {
        AccountPeer carol(m_server.port());
        carol.AskFor<protocol::SignedIn>(protocol::SignUp{0, "carol", kPassword});
        carol.AskFor<protocol::ProfileWritten>(Experience(5));
        carol.AskFor<protocol::AchievementUnlocked>(protocol::UnlockAchievement{0, "FirstGame"});
    }
    StartGame(m_server.url());
    ASSERT_EQ(Submit(false, "carol", kPassword), "");
    ASSERT_TRUE(Until(GameSession::AtMainMenu));

    UIManager::m_instance->LeaderboardButton();
    ASSERT_TRUE(m_panels->openPanel());
    auto notice = [&] {
        SceneObject* n = m_panels->openPanel() ? m_panels->openPanel()->Find("Notice") : nullptr;
        return n ? n->GetComponent<Text>()->text : std::string();
    };
    EXPECT_EQ(notice(), "Asking the server...");
    ASSERT_TRUE(Until([&] { return !Rows(m_panels->openPanel(), "Rank").empty(); }));
    const auto top = Rows(m_panels->openPanel(), "Rank");
    ASSERT_EQ(top.size(), 11u);
    EXPECT_EQ(top[0], "1.  player11   1000");
    EXPECT_EQ(top[1], "2.  player10   200");
    EXPECT_EQ(top[10], "11.  player1   110");
    // Carol is thirteenth, below the top: her own row follows it, marked.
    EXPECT_EQ(Rows(m_panels->openPanel(), "OwnRank"), std::vector<std::string>{"!13.  carol   5"});
    // Another time range asks again, on the same screen.
    ASSERT_TRUE(m_panels->openPanel()->Find("ScopeToday"));
    ASSERT_TRUE(m_panels->openPanel()->Find("ScopeToday")->GetComponent<Button>()->Press());
    ASSERT_TRUE(Until([&] { return !Rows(m_panels->openPanel(), "Rank").empty(); }));
    EXPECT_EQ(m_panels->openPanel()->Find("Title")->GetComponent<Text>()->text,
              "Leaderboard: today");
    m_panels->Close();

    UIManager::m_instance->AchievementsButton();
    ASSERT_TRUE(Until([&] { return !Rows(m_panels->openPanel(), "Achievement").empty(); }));
    std::vector<std::string> unlocked;
    for (const std::string& row : Rows(m_panels->openPanel(), "Achievement")) {
        if (row.starts_with("!"))
            unlocked.push_back(row);
    }
    EXPECT_EQ(unlocked, std::vector<std::string>{"!* First Game"});
    m_panels->Close();

    // Without the server the screen says why there is nothing to show.
    m_server.Signal(SIGKILL);
    m_server.WaitExit(10);
    ASSERT_TRUE(Until([&] { return !m_remote->client().IsOpen(); }));
    UIManager::m_instance->LeaderboardButton();
    ASSERT_TRUE(Until([&] { return notice() != "Asking the server..."; }));
    EXPECT_EQ(notice(), "The server cannot answer now: no connection to the server");
}

TEST_F(LoginFormTest, SaysThatThereIsNoServer) {
    StartGame("ws://127.0.0.1:1");
    EXPECT_EQ(Submit(false, "carol", kPassword).rfind("No server at ws://127.0.0.1:1", 0), 0u)
        << m_form->message();
}

}  // namespace
}  // namespace fs::testing
