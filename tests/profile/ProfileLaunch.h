#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ProfileScene.h"
#include "app/TableScene.h"
#include "platform/engine/HeadlessDriver.h"
#include "platform/engine/LocalSettings.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Widgets.h"
#include "platform_local/TempDir.h"
#include "profile/CloudService.h"
#include "profile/ProfileFakes.h"
#include "screens/UIManager.h"

namespace fs::test {

// Launches of the game on real local stores in a temporary data directory: the shell, then the
// profile's managers, driven headless until nothing waits. Each launch is a new process in
// effect: the profile cache starts from its built-in values and the stores are opened anew.
class ProfileLaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::AddSink(&log);
        LocalSettings::Install(std::make_unique<MemorySettings>());
        CloudService::ResetCache();
    }
    void TearDown() override {
        Quit();
        Log::RemoveSink(&log);
        LocalSettings::Install(nullptr);
        CloudService::ResetCache();
    }

    PostToMain Post() {
        return [this](std::function<void()> task) { scene->Post(std::move(task)); };
    }
    std::string StorePath() const { return SqliteCloudStore::PathFor(dir.path(), "local"); }

    // Starts the game and runs it until sign-in and loading are over.
    void Launch(const LocalServicesConfig& config = {}) {
        Quit();
        CloudService::ResetCache();
        scene = std::make_unique<Scene>();
        driver = std::make_unique<HeadlessDriver>(*scene);
        store = std::make_unique<SqliteCloudStore>(
            SqliteCloudStore::Options{StorePath(), config.storeInitialiseFails, 0}, Post());
        LocalGameServices::Options g;
        g.path = dir.File("gameservices.sqlite");
        g.account = "local";
        g.alias = "Ada";
        g.unavailable = config.servicesUnavailable;
        g.signInFails = config.signInFails;
        games = std::make_unique<LocalGameServices>(g, Post());
        scene->SetBuilder([this](Scene& s) {
            ui = TableScene::Build(s, nullptr).uiManager;  // the shell with its panels
            profile = ProfileScene::Build(s, *store, *games, device);
        });
        scene->Load();
        Settle();
    }
    // Runs frames until nothing is left to do.
    void Settle() {
        driver->RunUntil([] { return false; }, 60);
    }
    // Ends the launch: the scene goes first, then the stores.
    void Quit() {
        driver.reset();
        scene.reset();
        games.reset();
        store.reset();
    }
    CloudService& cloud() { return *CloudService::m_instance; }

    // Whether `lines` appear in the log in this order (other lines may come between).
    ::testing::AssertionResult LoggedInOrder(const std::vector<std::string>& lines) const {
        size_t next = 0;
        for (const auto& l : log.Lines()) {
            if (next < lines.size() && l.text == lines[next])
                ++next;
        }
        if (next == lines.size())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "missing or out of order: \"" << lines[next] << "\"";
    }

    TempDir dir;
    FakeDevice device;
    MemoryLogSink log;
    std::unique_ptr<SqliteCloudStore> store;
    std::unique_ptr<LocalGameServices> games;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<HeadlessDriver> driver;
    UIManager* ui = nullptr;
    ProfileScene profile;
};

}  // namespace fs::test
