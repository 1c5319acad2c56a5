/*
 * Checks launches that meet a store file which is damaged or locked by another connection. A
 * damaged file is renamed and kept; a locked one stays where it is, as nothing is wrong with it.
 * For the profile the game then waits at the login panel, either for the player to choose a fresh
 * start or for the lock to go. Damaged game services, settings and reminders are replaced at once
 * and the game goes on. Notices, data directory and busy limit belong to the whole process, so
 * they are reset around the tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/GameSession.h"
#include "platform/engine/DataDir.h"
#include "platform/engine/StoreNotices.h"
#include "platform/local/SqliteBusy.h"
#include "platform_local/StoreLock.h"
#include "profile/ProfileLaunch.h"
#include "screens/MainMenuScreen.h"

namespace fs {
namespace {

using test::ProfileLaunchTest;

// Files named "<name>.damaged-..." in `folder`.
std::vector<std::string> KeptAside(const std::string& folder, const std::string& name) {
    std::vector<std::string> kept;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::string file = e.path().filename().string();
        // SQLite's companion files are passed over, so that one kept store counts once.
        if (file.rfind(name + ".damaged-", 0) == 0 && !file.ends_with("-wal") &&
            !file.ends_with("-shm"))
            kept.push_back(e.path().string());
    }
    return kept;
}

// A real profile of `coins` whose page after the first is overwritten.
void DamageAPage(const std::string& path) {
    std::string bytes = test::ReadBytes(path);
    ASSERT_GT(bytes.size(), 2u * 4096) << "the profile fills more than one page";
    // The first page, with the file header and the schema, stays intact. The file therefore still
    // passes for a database, and the damage shows only when a later page is read.
    for (std::size_t i = 4096; i < 2 * 4096; ++i)
        bytes[i] = static_cast<char>(0x3C ^ (i * 7));
    test::WriteBytes(path, bytes);
}

class DamagedStoresTest : public ProfileLaunchTest {
  protected:
    void SetUp() override {
        ProfileLaunchTest::SetUp();
        StoreNotices::Clear();
    }
    void TearDown() override {
        ProfileLaunchTest::TearDown();
        // Some tests expect an exact number of notices, which leftovers from another test would
        // upset.
        StoreNotices::Clear();
        DataDir::Set("");
    }
    bool Logged(const std::string& part) const {
        // Searches inside each line, because the parts looked for stand within longer messages.
        for (const auto& l : log.Lines()) {
            if (l.text.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
};

TEST_F(DamagedStoresTest, AnUnreadableProfileIsKeptAsideAndReplacedOnlyByThePlayersChoice) {
    struct Case {
        const char* name;
        bool emptyFile;
    };
    for (const Case c : {Case{"truncated to 0 bytes", true}, Case{"a damaged page", false}}) {
        SCOPED_TRACE(c.name);
        // Removes the store's whole folder, so that each round begins with a real first launch and
        // no file kept from the round before.
        std::filesystem::remove_all(std::filesystem::path(StorePath()).parent_path());
        Launch();
        cloud().SetCoin(98765);
        cloud().SetAvatar(std::string(6000, 'A'));  // the profile spans several pages
        // The game must have let go of the file before the test overwrites it.
        Quit();
        std::string before;
        if (c.emptyFile) {
            test::WriteBytes(StorePath(), "");
        } else {
            DamageAPage(StorePath());
        }
        // Taken after the damage, since the kept file must match what the launch found, byte for
        // byte.
        before = test::ReadBytes(StorePath());
        log.Clear();

        Launch();
        EXPECT_FALSE(CloudService::m_loaded);
        EXPECT_EQ(ui->ShownPanel(), ui->RootOf<LoginScreen>());
        // An empty file must not pass for a new account: registering would put the default 15000
        // coins in place of the player's 98765.
        EXPECT_FALSE(Logged("NotRegistered")) << "registered over the damaged profile";
        EXPECT_TRUE(Logged("profile store")) << "the damage is logged";
        // The damaged file is renamed within its own folder. It no longer stands under the store's
        // name, and no new store has been made there yet.
        std::vector<std::string> kept =
            KeptAside(std::filesystem::path(StorePath()).parent_path().string(), "local.sqlite");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(test::ReadBytes(kept[0]), before);
        EXPECT_FALSE(std::filesystem::exists(StorePath()));
        EXPECT_NE(ui->panels().Get<LoginScreen>()->storeMessage()->text.find("could not be read"),
                  std::string::npos)
            << ui->panels().Get<LoginScreen>()->storeMessage()->text;
        // The message names the kept file, so the player can find it.
        EXPECT_NE(ui->panels().Get<LoginScreen>()->storeMessage()->text.find(
                      std::filesystem::path(kept[0]).filename()),
                  std::string::npos)
            << ui->panels().Get<LoginScreen>()->storeMessage()->text;
        ASSERT_TRUE(ui->panels().Get<LoginScreen>()->freshStartButton()->activeSelf());

        Settle();  // nothing happens by itself
        EXPECT_FALSE(CloudService::m_loaded);
        // Nor at the next launch: the choice is still the player's.
        Quit();
        log.Clear();
        // The store file is missing now, which would otherwise mean a first launch. The kept file
        // beside it has to hold registration back and bring up the same message and button.
        Launch();
        EXPECT_FALSE(CloudService::m_loaded);
        EXPECT_FALSE(Logged("NotRegistered"));
        EXPECT_FALSE(std::filesystem::exists(StorePath()));
        EXPECT_NE(ui->panels().Get<LoginScreen>()->storeMessage()->text.find(
                      std::filesystem::path(kept[0]).filename()),
                  std::string::npos)
            << ui->panels().Get<LoginScreen>()->storeMessage()->text;
        ASSERT_TRUE(ui->panels().Get<LoginScreen>()->freshStartButton()->activeSelf());

        // Only this choice leads to registration, which is why the coins are the default 15000 and
        // not the old 98765.
        ui->FreshStartButton();
        Settle();
        EXPECT_TRUE(CloudService::m_loaded);
        EXPECT_EQ(ui->ShownPanel(), ui->MainMenuRoot());
        EXPECT_EQ(CloudService::GetCoin(), 15000);
        EXPECT_FALSE(ui->panels().Get<LoginScreen>()->freshStartButton()->activeSelf());
        EXPECT_EQ(test::ReadBytes(kept[0]), before) << "the kept profile stays as it was";
        Quit();
        std::filesystem::remove(kept[0]);
    }
}

TEST_F(DamagedStoresTest, AProfileAnotherCopyHoldsIsNotSetAsideAndLoadsOnceLetGo) {
    Launch();
    cloud().SetCoin(42000);
    Quit();
    const std::string before = test::ReadBytes(StorePath());
    SetStoreBusyLimitForTests(20);  // the lock outlasts any wait
    test::StoreLock lock(StorePath());
    // Without the lock the launch would load the profile as usual and the test would show nothing.
    ASSERT_TRUE(lock.held());
    log.Clear();

    Launch();
    EXPECT_FALSE(CloudService::m_loaded);
    EXPECT_EQ(ui->ShownPanel(), ui->RootOf<LoginScreen>());
    EXPECT_FALSE(Logged("NotRegistered"));
    EXPECT_TRUE(Logged("is open in another copy of the game"));
    EXPECT_NE(ui->panels().Get<LoginScreen>()->storeMessage()->text.find(
                  "Another copy of the game has your profile open"),
              std::string::npos)
        << ui->panels().Get<LoginScreen>()->storeMessage()->text;
    // The profile behind the lock is intact, so the panel must not offer to start over it.
    EXPECT_FALSE(ui->panels().Get<LoginScreen>()->freshStartButton()->activeSelf())
        << "busy is not damaged";
    EXPECT_TRUE(KeptAside(std::filesystem::path(StorePath()).parent_path().string(), "local.sqlite")
                    .empty());
    EXPECT_EQ(test::ReadBytes(StorePath()), before);

    lock.Release();
    // One check after the release is enough to open the store and finish loading, with no new
    // launch. The 42000 coins show that it is the old profile, and the message on the panel is
    // emptied.
    store->PollNow();  // what the store's change check does every half second
    Settle();
    SetStoreBusyLimitForTests(0);
    EXPECT_TRUE(CloudService::m_loaded);
    EXPECT_EQ(ui->ShownPanel(), ui->MainMenuRoot());
    EXPECT_EQ(CloudService::GetCoin(), 42000);
    EXPECT_EQ(ui->StoreMessage(), "");
}

TEST_F(DamagedStoresTest, DeviceStoresAnotherCopyHoldsAreNotSetAside) {
    DataDir::Set(dir.path());
    LocalServicesConfig config;
    std::string error;
    ASSERT_TRUE(GameSession::OpenLocal(config, &error)) << error;  // makes the device's stores
    // The session made above is a temporary and ends with its statement, but its settings store
    // stays installed as the current one. Replacing it closes settings.sqlite, which has to happen
    // before the lock is taken.
    LocalSettings::Install(std::make_unique<MemorySettings>());    // and closes them
    SetStoreBusyLimitForTests(20);
    // The lock goes at the end of each round, so each file is tested alone: either one is enough
    // to stop the session from opening.
    for (const char* file : {"settings.sqlite", "notifications.sqlite"}) {
        SCOPED_TRACE(file);
        test::StoreLock lock(dir.File(file));
        ASSERT_TRUE(lock.held());
        // Emptied so that the text checked below can come only from this call.
        error.clear();
        EXPECT_FALSE(GameSession::OpenLocal(config, &error));
        EXPECT_NE(error.find("another copy of the game has it open"), std::string::npos) << error;
        EXPECT_TRUE(KeptAside(dir.path(), file).empty());
        EXPECT_TRUE(StoreNotices::All().empty());
    }
    SetStoreBusyLimitForTests(0);
}

TEST_F(DamagedStoresTest, DamagedGameServicesAreSetAsideAndTheGameGoesOn) {
    // These bytes do not begin with SQLite's header, so the file cannot be opened as a database.
    test::WriteBytes(dir.File("gameservices.sqlite"), std::string(4096, '\x11'));
    Launch();
    // Unlike a damaged profile, this does not stop the launch: the profile loads, the menu comes
    // up, and the player learns of the loss from the message alone.
    EXPECT_TRUE(CloudService::m_loaded);
    EXPECT_EQ(ui->ShownPanel(), ui->MainMenuRoot());
    EXPECT_EQ(KeptAside(dir.path(), "gameservices.sqlite").size(), 1u);
    ASSERT_EQ(StoreNotices::All().size(), 1u);
    EXPECT_NE(ui->StoreMessage().find("Achievements and scores could not be read"),
              std::string::npos)
        << ui->StoreMessage();
    EXPECT_TRUE(Logged("cannot be read"));
}

TEST_F(DamagedStoresTest, DamagedSettingsAndRemindersAreSetAsideAndTheGameOpens) {
    // Two kinds of damage: the settings have no SQLite header at all, while the reminders begin
    // like a database and go wrong right after the header text.
    test::WriteBytes(dir.File("settings.sqlite"), std::string(4096, '\x22'));
    test::WriteBytes(dir.File("notifications.sqlite"),
                     "SQLite format 3" + std::string(5000, '\x01'));
    DataDir::Set(dir.path());
    LocalServicesConfig config;
    config.alias = "Ada";
    std::string error;
    std::unique_ptr<GameSession> session = GameSession::OpenLocal(config, &error);
    ASSERT_TRUE(session) << error;
    session->Load();
    ASSERT_TRUE(session->driver().RunUntil(GameSession::AtMainMenu, 60));
    EXPECT_EQ(KeptAside(dir.path(), "settings.sqlite").size(), 1u);
    EXPECT_EQ(KeptAside(dir.path(), "notifications.sqlite").size(), 1u);
    // Each replaced store adds a notice of its own, so the second does not hide the first.
    EXPECT_EQ(StoreNotices::All().size(), 2u);
    // Fresh settings work: a write is kept in the new file.
    LocalSettings::Current().SetInt("PROBE", 3);
    EXPECT_EQ(LocalSettings::Current().GetInt("PROBE"), 3);
    session.reset();
}

}  // namespace
}  // namespace fs
