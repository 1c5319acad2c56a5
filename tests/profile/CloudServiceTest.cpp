/*
 * Follows the player's profile from sign-in to the values on screen. A launch signs in, opens the
 * store, registers default values if the account has none, loads the stored values into the static
 * cache of CloudService and refreshes the UI. The tests then change values through the service,
 * through a second store on the same file or by reloading the scene, and compare cache, store, log
 * and menu. Work that was posted runs in Settle, so results of a notice are checked after it.
 */
#include "profile/CloudService.h"

#include <gtest/gtest.h>

#include "platform/engine/LocalSettings.h"
#include "profile/GameService.h"
#include "profile/ProfileLaunch.h"
#include "screens/MainMenuScreen.h"

namespace fs {
namespace {

using test::ProfileLaunchTest;

TEST_F(ProfileLaunchTest, FirstLaunchRegistersWithTheDefaults) {
    Launch();
    // The UI is initialized twice: once before sign-in, and again when the profile has loaded,
    // which is when the menu gets the real values.
    EXPECT_TRUE(LoggedInOrder({
        "!!! UIManager Start",
        "!!! UIManager Initialize",
        "!!! GameService Start",
        "!!! GameService NotAuthenticated",
        "!!! GameService Authenticate",
        "!!! GameService Authenticate Succes",
        "!!! CloudService Initialise",
        "!!! OnKeyValueStoreInitialised True",
        "!!! CloudService NotRegistered",
        "!!! CloudService Registered",
        "!!! CloudService Initialize Start",
        "!!! CloudService Initialize Succes",
        "!!! UIManager Initialize",
        "New score= 0.",
    }));
    // Registration writes the defaults to the store and the load that follows fills the cache, so
    // both sides are checked.
    EXPECT_TRUE(store->GetBool("REGISTER"));
    EXPECT_EQ(store->GetString("AVATAR"), "");
    EXPECT_EQ(store->GetString("NICKNAME"), "Ada");
    EXPECT_EQ(store->GetDouble("COIN"), 15000);
    EXPECT_EQ(store->GetDouble("PEAKCOIN"), 30000);
    EXPECT_EQ(store->GetString("PEAKHAND"), "Not Found");
    EXPECT_EQ(store->GetString("COUNTRY"), "English (United States)");
    EXPECT_EQ(store->GetDouble("SPEED"), 2);
    for (const char* key : {"SOUND", "AUDIO", "VIBRATE", "GAMEINVITE"}) {
        EXPECT_TRUE(store->GetBool(key)) << key;
    }
    EXPECT_EQ(CloudService::GetNickname(), "Ada");
    EXPECT_EQ(CloudService::GetCoin(), 15000);
    EXPECT_EQ(CloudService::GetPeakCoin(), 30000);
    EXPECT_EQ(CloudService::GetExperience(), 0);
    EXPECT_EQ(CloudService::GetGameSpeed(), 2);
    EXPECT_TRUE(CloudService::GetGameInvite());

    // The experience is posted as a score even when it is 0, so a new player is on the board at
    // once.
    auto ranking = games->Ranking("ExperienceLeaderboard");
    ASSERT_EQ(ranking.size(), 1u);
    EXPECT_EQ(ranking[0].score, 0);
    // Registration's 15000 coins reach the achievement rules and earn no saver report.
    EXPECT_EQ(LocalSettings::Current().GetInt("COINCOUNT"), 15000);
    EXPECT_FALSE(log.Contains("Request to report progress of achievement with GID= NewbieSaver",
                              /*prefix=*/true));
    EXPECT_EQ(ui->ShownPanel(), ui->MainMenuRoot());
    EXPECT_EQ(ui->panels().Get<MainMenuScreen>()->coins()->text, "15000");
}

TEST_F(ProfileLaunchTest, SecondLaunchLoadsTheStoredValuesWithoutRegistering) {
    Launch();
    // No save call follows these setters: the values must be in the store already when the second
    // launch reads them.
    cloud().SetCoin(21000);
    cloud().SetNickname("Zed");
    cloud().SetGameSpeed(3.5);
    cloud().SetSound(false);

    // Without this the first launch's registration lines would still be in the log and fail the
    // checks below.
    log.Clear();
    Launch();  // a restart: new process, stores reopened
    EXPECT_FALSE(log.Contains("!!! CloudService NotRegistered"));
    EXPECT_FALSE(log.Contains("!!! CloudService Registered"));
    EXPECT_TRUE(
        LoggedInOrder({"!!! OnKeyValueStoreInitialised True", "!!! CloudService Initialize Start",
                       "!!! CloudService Initialize Succes"}));
    EXPECT_EQ(CloudService::GetCoin(), 21000);
    EXPECT_EQ(CloudService::GetNickname(), "Zed");
    EXPECT_EQ(CloudService::GetGameSpeed(), 3.5);
    EXPECT_FALSE(CloudService::GetSound());
    // 21000 lies below the peak set at registration, so the peak stays.
    EXPECT_EQ(CloudService::GetPeakCoin(), 30000);
    EXPECT_EQ(ui->panels().Get<MainMenuScreen>()->coins()->text, "21000");
    EXPECT_EQ(ui->panels().Get<MainMenuScreen>()->nickname()->text, "Zed");
}

TEST_F(ProfileLaunchTest, SetCoinRaisesThePeakOnlyAboveItAndStoresNegativeBalances) {
    Launch();
    struct Case {
        double coin, peakAfter;
        int coinCount;
    };
    // The cases share one profile and run in order, so the peak carries over: 30000 only equals
    // it, 30001 raises it, and the lower balances after that leave it at 30001. COINCOUNT is a
    // whole number cut towards zero, so -250.75 becomes -250 and 12.9 becomes 12.
    for (Case c : {Case{30000, 30000, 30000}, Case{30001, 30001, 30001}, Case{-250.75, 30001, -250},
                   Case{12.9, 30001, 12}}) {
        cloud().SetCoin(c.coin);
        EXPECT_EQ(CloudService::GetCoin(), c.coin);
        EXPECT_EQ(store->GetDouble("COIN"), c.coin);
        EXPECT_EQ(CloudService::GetPeakCoin(), c.peakAfter) << c.coin;
        EXPECT_EQ(store->GetDouble("PEAKCOIN"), c.peakAfter) << c.coin;
        EXPECT_EQ(LocalSettings::Current().GetInt("COINCOUNT"), c.coinCount) << c.coin;
    }
}

// Another device of the account (a second store instance on the same file) wins coins. This
// device takes them into its cache, so its next coin change adds to them instead of writing
// its stale balance over them.
TEST_F(ProfileLaunchTest, ChangeMadeElsewhereReachesTheCacheAndIsNotOverwritten) {
    Launch();
    SqliteCloudStore other({StorePath(), false, 0}, Post());
    other.SetDouble("COIN", 99000);
    other.SetString("NICKNAME", "Phone");
    log.Clear();
    int refreshes = ui->initializeCount();

    // The check finds the two changed keys but does not update the cache itself; the notice is
    // handled when Settle runs the posted work.
    ASSERT_EQ(store->PollNow(), 2);
    EXPECT_EQ(CloudService::GetCoin(), 15000) << "delivered inside the check";
    Settle();
    EXPECT_TRUE(LoggedInOrder({
        "Cloud key-value store has been changed.",
        "Reason: FromServer.",
        "Total keys changed: 2.",
        "Pick a value from old and new and set the value to cloud for resolving conflict.",
        "!!! UIManager Initialize",
    }));
    EXPECT_FALSE(log.Contains("ERORR !!!!"));
    EXPECT_EQ(CloudService::GetCoin(), 99000);
    EXPECT_EQ(CloudService::GetNickname(), "Phone");
    // Two changed keys cause one refresh, not one each.
    EXPECT_EQ(ui->initializeCount(), refreshes + 1);
    EXPECT_EQ(ui->panels().Get<MainMenuScreen>()->coins()->text, "99000");

    // 99000 - 1500 gives 97500. Counting from the old cached 15000 would have stored 13500 and
    // lost the other device's coins.
    cloud().SetCoin(CloudService::GetCoin() - 1500);  // this device plays next
    EXPECT_EQ(other.GetDouble("COIN"), 97500);
    EXPECT_EQ(other.GetString("NICKNAME"), "Phone");
}

TEST_F(ProfileLaunchTest, UnknownChangedKeysAreLoggedAndTheOthersStillHandled) {
    Launch();
    SqliteCloudStore other({StorePath(), false, 0}, Post());
    other.SetDouble("WON", 7);
    other.SetBool("VIBRATE", false);
    log.Clear();
    // The handler is called directly, with no check of the store before it. REGISTER is not a key
    // it takes into the cache, so it logs one error line and goes on to WON and VIBRATE, whose new
    // values it reads from the store.
    cloud().OnKeyValueStoreChanged(CloudChangeReason::InitialSync,
                                   std::vector<std::string>{"REGISTER", "WON", "VIBRATE"});
    EXPECT_EQ(log.Count("ERORR !!!!"), 1);
    EXPECT_TRUE(log.Contains("Reason: InitialSync."));
    EXPECT_TRUE(log.Contains("Total keys changed: 3."));
    EXPECT_EQ(CloudService::GetWon(), 7);
    EXPECT_FALSE(CloudService::GetVibrate());

    log.Clear();
    int refreshes = ui->initializeCount();
    // A notice without a key list logs no count and handles no single keys, but still refreshes
    // the UI once. Comparing the whole log shows that nothing else was written.
    cloud().OnKeyValueStoreChanged(CloudChangeReason::AccountChange, std::nullopt);
    EXPECT_EQ(log.Texts(),
              (std::vector<std::string>{"Cloud key-value store has been changed.",
                                        "Reason: AccountChange.", "!!! UIManager Initialize"}));
    EXPECT_EQ(ui->initializeCount(), refreshes + 1);
}

// Each way the profile can fail to load leaves the login panel over the built-in values.
TEST_F(ProfileLaunchTest, FailuresLeaveTheLoginPanelUp) {
    struct Case {
        const char* name;
        LocalServicesConfig config;
        const char* lastLine;
    };
    // Each configuration breaks one stage: opening the store after sign-in, the service being
    // there at all, and the sign-in itself.
    LocalServicesConfig storeFails, unavailable, refused;
    storeFails.storeInitialiseFails = true;
    unavailable.servicesUnavailable = true;
    refused.signInFails = true;
    for (const Case& c :
         {Case{"store", storeFails, "!!! OnKeyValueStoreInitialised False"},
          Case{"unavailable", unavailable, "!!! GameService NotAvailable"},
          Case{"refused", refused, "!!! GameService Authenticate Failed sign-in refused"}}) {
        log.Clear();
        Launch(c.config);
        // The failure has to be the last line, which shows that no later stage of the launch ran
        // and logged.
        EXPECT_EQ(log.Texts().back(), c.lastLine) << c.name;
        EXPECT_EQ(ui->ShownPanel(), ui->RootOf<LoginScreen>()) << c.name;
        EXPECT_FALSE(log.Contains("!!! CloudService Initialize Start")) << c.name;
        // Zero coins tell the built-in values from registered ones, which would be 15000. The
        // speed cannot, as it is 2 in both.
        EXPECT_EQ(CloudService::GetCoin(), 0) << c.name;
        EXPECT_EQ(CloudService::GetGameSpeed(), 2) << c.name;
        // With REGISTER unset, no case leaves a half-made profile for the next one.
        EXPECT_FALSE(store->GetBool("REGISTER")) << c.name;
    }
}

TEST_F(ProfileLaunchTest, GameServiceSurvivesReloadsAndSignsInOncePerLaunch) {
    Launch();
    GameService* first = GameService::m_instance;
    cloud().SetCoin(16000);
    log.Clear();
    scene->RequestReload();
    Settle();
    EXPECT_EQ(GameService::m_instance, first);
    // The same pointer does not rule out a second service brought in by the reloaded scene, so the
    // roots are counted as well.
    int services = 0;
    for (int i = 0; i < scene->rootCount(); ++i) {
        services += scene->GetRoot(i)->GetComponent<GameService>() ? 1 : 0;
    }
    EXPECT_EQ(services, 1);
    // A reload neither signs in nor opens the store again, yet the new menu must show the 16000
    // coins set before it.
    EXPECT_FALSE(log.Contains("!!! GameService Start"));
    EXPECT_FALSE(log.Contains("!!! CloudService Initialise"));
    EXPECT_EQ(ui->ShownPanel(), ui->MainMenuRoot());
    EXPECT_EQ(ui->panels().Get<MainMenuScreen>()->coins()->text, "16000");
    // The new CloudService took over the store's notifications from the old one.
    EXPECT_EQ(store->changedElsewhere.Count(), 1);
}

}  // namespace
}  // namespace fs
