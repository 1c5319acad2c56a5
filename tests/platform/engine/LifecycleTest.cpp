/*
 * Drives a Scene by hand, one Frame call at a time, and checks when it calls into the behaviours
 * on its objects. Probe appends each callback to the shared g_events list as its tag plus the
 * callback's name, so a test can compare a whole sequence as text. The fixture empties that list
 * before each test and supplies a new Scene. Further tests cover scaled against real time, posted
 * tasks and what a reload keeps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/HeadlessDriver.h"
#include "platform/engine/Scene.h"

namespace fs {
namespace {

// Kept outside Probe so the record outlives the probes: the destroy entry is read once its object
// is gone.
std::vector<std::string> g_events;

class Probe : public Behaviour {
  public:
    std::string tag = "p";
    // Starts at a value no frame here passes, so an Update that never ran would show.
    float lastDt = -1;

  protected:
    void Awake() override { g_events.push_back(tag + ":awake"); }
    void OnEnable() override { g_events.push_back(tag + ":enable"); }
    void Start() override { g_events.push_back(tag + ":start"); }
    void Update(float dt) override {
        lastDt = dt;
        g_events.push_back(tag + ":update");
    }
    void OnDisable() override { g_events.push_back(tag + ":disable"); }
    void OnDestroy() override { g_events.push_back(tag + ":destroy"); }
};

class Lifecycle : public ::testing::Test {
  protected:
    void SetUp() override { g_events.clear(); }
    Scene scene;
};

TEST_F(Lifecycle, OrderOfCalls) {
    SceneObject* o = scene.CreateObject("o");
    Probe* p = o->AddComponent<Probe>();
    EXPECT_EQ(g_events, (std::vector<std::string>{"p:awake", "p:enable"}));

    // Start waits for the first frame and runs just before that frame's Update; the second frame
    // adds an update alone.
    scene.Frame(0.02);
    scene.Frame(0.03);
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"p:awake", "p:enable", "p:start", "p:update", "p:update"}));
    EXPECT_FLOAT_EQ(p->lastDt, 0.03f);

    g_events.clear();
    // Enabling again reports enable but no second start. Deactivating the object already reports
    // disable, so its destruction adds destroy without another disable.
    p->SetEnabled(false);
    scene.Frame(0.02);  // no update while disabled
    p->SetEnabled(true);
    o->SetActive(false);
    scene.Frame(0.02);  // nor while the object is inactive
    scene.Destroy(o);
    scene.Frame(0.02);
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"p:disable", "p:enable", "p:disable", "p:destroy"}));
}

TEST_F(Lifecycle, InitialisedFieldsAreSeenByAwake) {
    SceneObject* o = scene.CreateObject("o");
    // The initialiser runs before Awake; set after AddComponent, the tag would come too late and
    // the entry would read "p:awake".
    o->AddComponentWith<Probe>([](Probe& p) { p.tag = "seat"; });
    EXPECT_EQ(g_events.front(), "seat:awake");
}

TEST_F(Lifecycle, TimeScaleScalesGameTimeOnly) {
    scene.SetTimeScale(0.5f);
    scene.Frame(1.0);
    EXPECT_DOUBLE_EQ(scene.time().time, 0.5);
    EXPECT_DOUBLE_EQ(scene.time().realtime, 1.0);
    EXPECT_EQ(scene.time().frameCount, 1u);
}

TEST_F(Lifecycle, PostedTasksRunOnALaterFrame) {
    std::vector<int> ran;
    scene.Post([&] {
        ran.push_back(1);
        scene.Post([&] { ran.push_back(2); });  // posted while running: the frame after
    });
    EXPECT_TRUE(ran.empty());
    // A frame of zero seconds still runs the queue, so no clock time is needed here.
    scene.Frame(0);
    EXPECT_EQ(ran, (std::vector<int>{1}));
    scene.Frame(0);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(Lifecycle, ReloadRebuildsAllButSurvivors) {
    int builds = 0;
    scene.SetBuilder([&](Scene& s) {
        ++builds;
        s.CreateObject("menu")->AddComponentWith<Probe>([](Probe& p) { p.tag = "menu"; });
    });
    scene.Load();
    // Made outside the builder, so a rebuild could not bring it back: finding the same pointer
    // later shows that it survived.
    SceneObject* services = scene.CreateObject("services");
    services->DontDestroyOnLoad();
    services->AddComponentWith<Probe>([](Probe& p) { p.tag = "svc"; });
    scene.Frame(0.02);
    g_events.clear();

    scene.RequestReload();
    scene.Frame(0.02);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(scene.reloadCount(), 1);
    EXPECT_EQ(scene.Find("services"), services);
    // The rebuilt menu and the services; an old menu left behind would make three.
    EXPECT_EQ(scene.rootCount(), 2);
    EXPECT_NE(std::find(g_events.begin(), g_events.end(), "menu:destroy"), g_events.end());
    EXPECT_EQ(std::find(g_events.begin(), g_events.end(), "svc:destroy"), g_events.end());
}

}  // namespace
}  // namespace fs
