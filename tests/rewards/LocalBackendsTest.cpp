#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/engine/PictureCodec.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Widgets.h"
#include "platform/local/DesktopNotifier.h"
#include "platform/local/HouseAdNetwork.h"
#include "platform/local/LocalServicesConfig.h"
#include "platform/local/LocalShareSheet.h"
#include "platform/local/SqliteLocalNotifications.h"
#include "platform/local/SystemDevice.h"
#include "platform_local/TempDir.h"

namespace fs {
namespace {

constexpr LocalDateTime kT0{2024, 5, 1, 12, 0, 0};

// A scene with nothing in it but what the backends put there, and a device on a set clock.
struct Bench {
    // The device keeps a pointer to the clock, so both live in the same object and Bench must not
    // be copied or moved after construction.
    Bench() : clock(scene, kT0) { device.SetClock(&clock); }
    void Run(double seconds, double dt = 0.05) {
        // The small margin absorbs rounding in the repeated additions of dt. Run(0.1) steps frames
        // at 0 and 0.05 and stops, even if the sum lands a hair under 0.1.
        for (double t = 0; t < seconds - 1e-9; t += dt)
            scene.Frame(dt);
    }
    // The order matters: the clock is built on the scene, and the device, destroyed first, never
    // outlives the clock it points to.
    Scene scene;
    SceneLocalClock clock;
    SystemDevice device;
};

LocalNotification Reminder(const std::string& body, LocalDateTime at) {
    LocalNotification n;
    n.alertBody = body;
    n.fireDate = at;
    n.userInfo["data"] = "add what is required";
    n.soundName = "Notification.mp3";
    n.largeIcon = "TolvarIcon.png";
    n.contentTitle = "You have a free coin!";
    n.hasAction = true;
    return n;
}

TEST(LocalReminders, CancellingAnUnknownIdentifierTouchesNothing) {
    Bench b;
    // ":memory:" is SQLite's name for a database that lives only as long as its connection, so
    // this test leaves no file.
    auto n = SqliteLocalNotifications::Open(b.scene, b.device, {":memory:", false}, nullptr);
    ASSERT_TRUE(n);
    LocalNotification a = Reminder("a", AddDays(kT0, 1)), c = Reminder("c", AddDays(kT0, 3));
    const std::string idA = n->ScheduleLocalNotification(a);
    n->ScheduleLocalNotification(c);
    // Scheduling returns the new identifier and also writes it into the record passed in.
    EXPECT_EQ(a.identifier, idA);
    // The last text would match every row if it were pasted into the SQL, so a count of two
    // afterwards shows that it is compared as a plain value.
    for (const char* unknown : {"", "nope", "' OR 1=1 --"})
        n->CancelLocalNotification(unknown);
    EXPECT_EQ(n->Pending().size(), 2u);
    n->CancelLocalNotification(idA);
    n->CancelLocalNotification(idA);  // already gone
    ASSERT_EQ(n->Pending().size(), 1u);
    EXPECT_EQ(n->Pending()[0].alertBody, "c");
    n->CancelAllLocalNotifications();
    EXPECT_TRUE(n->Pending().empty());
}

TEST(LocalReminders, AReminderDueWhileClosedOpensTheNextLaunch) {
    test::TempDir dir;
    const std::string path = dir.File("notifications.sqlite");
    Bench b;
    {
        // The inner block limits this backend's life, so that the file is closed before the second
        // Open, as between two runs of the game.
        auto n = SqliteLocalNotifications::Open(b.scene, b.device, {path, false}, nullptr);
        ASSERT_TRUE(n);
        LocalNotification soon = Reminder("soon", AddSeconds(kT0, 60));
        LocalNotification later = Reminder("later", AddDays(kT0, 7));
        n->ScheduleLocalNotification(soon);
        n->ScheduleLocalNotification(later);
    }
    b.Run(0.1);  // the closed backend's layer goes
    // An hour passes the reminder due after 60 s but not the one due after seven days.
    b.clock.Advance(3600);
    auto n = SqliteLocalNotifications::Open(b.scene, b.device, {path, false}, nullptr);
    ASSERT_TRUE(n);
    std::vector<LocalNotification> launched, received;
    // Subscribing after Open is early enough, since the launch event waits for the first frame.
    n->launchedWithLocalNotification.Subscribe(
        [&](const LocalNotification& r) { launched.push_back(r); });
    n->localNotificationReceived.Subscribe(
        [&](const LocalNotification& r) { received.push_back(r); });
    EXPECT_TRUE(launched.empty());  // in the first frame, not inside Open
    b.Run(0.1);
    ASSERT_EQ(launched.size(), 1u);
    // A reminder that fell due while closed is reported as the cause of the launch and not a
    // second time as received.
    EXPECT_TRUE(received.empty());
    const LocalNotification& r = launched[0];
    EXPECT_EQ(r.alertBody, "soon");
    EXPECT_EQ(r.fireDate, AddSeconds(kT0, 60));
    EXPECT_EQ(r.userInfo.at("data"), "add what is required");
    EXPECT_EQ(r.soundName, "Notification.mp3");
    EXPECT_EQ(r.largeIcon, "TolvarIcon.png");
    EXPECT_TRUE(r.hasAction);
    // The delivered reminder has left the store; the one still to come survived the reopening.
    ASSERT_EQ(n->Pending().size(), 1u);
    EXPECT_EQ(n->Pending()[0].alertBody, "later");
}

TEST(LocalShare, ScreenshotAndTextLandInTheShareFolder) {
    test::TempDir dir;
    Bench b;
    RecordingClipboard clipboard;
    const std::string folder = dir.File("Pictures/foursets");
    // The last argument is how the sheet defers its answers: the callback is posted to the scene
    // and runs in a later frame.
    LocalShareSheet sheet(folder, &clipboard, b.device,
                          [&](std::function<void()> t) { b.scene.Post(std::move(t)); });
    ShareContent content;
    content.text = "I won!https://example.test/store";
    content.screenshot = HeadlessScreenCapture().CaptureScreen();
    std::vector<ShareResult> results;
    sheet.Share(content, [&](ShareResult r) { results.push_back(r); });
    sheet.Share(content, [&](ShareResult r) { results.push_back(r); });  // same second
    EXPECT_TRUE(results.empty());
    b.Run(0.1);
    EXPECT_EQ(results, (std::vector<ShareResult>{ShareResult::CLOSED, ShareResult::CLOSED}));
    EXPECT_EQ(clipboard.text, content.text);
    // The name comes from the device clock, here 2024-05-01 12:00:00. Both shares fall in that
    // second, so the second one gets "-2" and the first file is kept. lastFiles names just the
    // latest share's picture and text.
    const std::string png = folder + "/foursets-20240501-120000-2.png";
    ASSERT_EQ(sheet.lastFiles(),
              (std::vector<std::string>{png, folder + "/foursets-20240501-120000-2.txt"}));
    EXPECT_TRUE(std::filesystem::exists(folder + "/foursets-20240501-120000.png"));
    std::optional<Picture> saved = LoadPictureFile(png);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->width, 192);
    EXPECT_EQ(saved->height, 108);
    EXPECT_EQ(test::ReadBytes(sheet.lastFiles()[1]), content.text);
}

TEST(LocalShare, TheDefaultFolderFollowsThePicturesDirectory) {
    const char* saved = std::getenv("XDG_PICTURES_DIR");
    // Copied at once, because the setenv below may invalidate the pointer from getenv.
    std::string keep = saved ? saved : "";
    setenv("XDG_PICTURES_DIR", "/tmp/pics", 1);
    EXPECT_EQ(LocalShareSheet::DefaultFolder(), "/tmp/pics/foursets");
    unsetenv("XDG_PICTURES_DIR");
    EXPECT_TRUE(LocalShareSheet::DefaultFolder().ends_with("/Pictures/foursets"));
    if (saved)
        setenv("XDG_PICTURES_DIR", keep.c_str(), 1);
}

TEST(DesktopNotifications, TextsTravelQuotedInAFixedArgumentVector) {
    // The text is wrapped in single quotes, with inner quotes and backslashes escaped and a line
    // break turned into \n. The literals here double each backslash once more for C++.
    EXPECT_EQ(DesktopNotifier::Quote("it's"), "'it\\'s'");
    EXPECT_EQ(DesktopNotifier::Quote("a\\b\nc"), "'a\\\\b\\nc'");
    std::vector<std::string> args =
        DesktopNotifier::NotifyArguments("foursets", "You have a free coin!", "'; rm -rf ~ #");
    ASSERT_EQ(args.size(), 17u);
    EXPECT_EQ(args[0], "/usr/bin/gdbus");
    EXPECT_EQ(args[8], "org.freedesktop.Notifications.Notify");
    EXPECT_EQ(args[12], "'You have a free coin!'");
    // Shell characters stay inside one quoted argument, and the quote in the text does not end it.
    EXPECT_EQ(args[13], "'\\'; rm -rf ~ #'");
}

TEST(HouseAds, AnInterstitialMayBeClosedAfterItsCountdownAndLoadsCanFail) {
    Bench b;
    HouseAdOptions options;
    options.loadDelay = 2;
    HouseAdNetwork network(b.scene, options);
    std::shared_ptr<InterstitialAd> ad = network.CreateInterstitial("unit");
    int loaded = 0, closed = 0;
    std::vector<std::string> failures;
    ad->onAdLoaded.Subscribe([&] { ++loaded; });
    ad->onAdClosed.Subscribe([&] { ++closed; });
    ad->onAdFailedToLoad.Subscribe([&](const std::string& e) { failures.push_back(e); });
    ad->LoadAd({});
    // 1.5 s is short of the 2 s load delay; one more second passes it.
    b.Run(1.5);
    EXPECT_FALSE(ad->IsLoaded());
    b.Run(1);
    ASSERT_TRUE(ad->IsLoaded());
    EXPECT_EQ(loaded, 1);
    ad->Show();
    EXPECT_TRUE(network.showing());
    b.Run(4.5);
    // No close button after 4.5 s, but one after 5.5 s, so the countdown ends between the two.
    EXPECT_EQ(network.closeButton(), nullptr);
    b.Run(1);
    ASSERT_NE(network.closeButton(), nullptr);
    EXPECT_TRUE(network.closeButton()->Press());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(network.showing());
    EXPECT_FALSE(ad->IsLoaded());  // shown once

    // Changes the live network, so the next load of the same ad fails, after the same delay of 2
    // s.
    network.options().loadFails = true;
    ad->LoadAd({});
    b.Run(3);
    EXPECT_EQ(failures, std::vector<std::string>{"No fill"});
    EXPECT_FALSE(ad->IsLoaded());
}

TEST(ServicesConfig, AdSwitchesFromTheEnvironment) {
    setenv("FOURSETS_SERVICES", "ads-fail", 1);
    setenv("FOURSETS_AD_DELAY", "2.5", 1);
    LocalServicesConfig c;
    EXPECT_TRUE(c.ApplyEnvironment(nullptr));
    EXPECT_TRUE(c.adLoadFails);
    EXPECT_DOUBLE_EQ(c.adLoadDelay, 2.5);
    // A negative number, a word, a number with a unit and one that is too large.
    for (const char* bad : {"-1", "soon", "2s", "1e9"}) {
        setenv("FOURSETS_AD_DELAY", bad, 1);
        LocalServicesConfig d;
        std::string error;
        EXPECT_FALSE(d.ApplyEnvironment(&error)) << bad;
        EXPECT_NE(error.find("FOURSETS_AD_DELAY"), std::string::npos);
        // FOURSETS_SERVICES still holds "ads-fail" here, so a bad delay must keep the valid switch
        // from being applied too.
        EXPECT_FALSE(d.adLoadFails);  // nothing half-applied
    }
    // The environment belongs to the whole process, and values left behind would reach later
    // tests.
    unsetenv("FOURSETS_SERVICES");
    unsetenv("FOURSETS_AD_DELAY");
}

}  // namespace
}  // namespace fs
