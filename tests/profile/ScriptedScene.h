/*
 * Builds the scene shared by tests of GameService and AchievementManager and runs its first frame
 * before each test. The scripted services post their answers to the same scene that the driver
 * steps, so a test steps the driver to receive what it asked for. The log sink and the settings
 * are installed globally and taken out again after each test.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/HeadlessDriver.h"
#include "platform/engine/LocalSettings.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "profile/AchievementManager.h"
#include "profile/GameService.h"
#include "profile/ProfileFakes.h"

namespace fs::test {

// A scene with GameService on scripted game services and AchievementManager on in-memory
// local settings and a date the test sets.
class ScriptedSceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The sink and the settings come first, so that they are in place when the components are
        // made.
        Log::AddSink(&log);
        LocalSettings::Install(std::make_unique<MemorySettings>());
        service =
            scene.CreateObject("GameService")->AddComponentWith<GameService>([&](GameService& g) {
                g.m_services = &games;
            });
        achievements = scene.CreateObject("Managers")
                           ->AddComponentWith<AchievementManager>(
                               [&](AchievementManager& a) { a.m_device = &device; });
        driver.Step(0);
        // Drops the start-up lines, so a test sees only its own.
        log.Clear();
    }
    void TearDown() override {
        Log::RemoveSink(&log);
        LocalSettings::Install(nullptr);
    }
    LocalSettings& settings() { return LocalSettings::Current(); }

    MemoryLogSink log;
    Scene scene;
    HeadlessDriver driver{scene};
    ScriptedGameServices games{[this](std::function<void()> t) { scene.Post(std::move(t)); }};
    FakeDevice device;
    GameService* service = nullptr;
    AchievementManager* achievements = nullptr;
};

}  // namespace fs::test
