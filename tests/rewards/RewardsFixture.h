#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/GameSession.h"
#include "platform/engine/LocalSettings.h"
#include "platform/engine/LocalTime.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "profile/CloudService.h"
#include "screens/UIManager.h"

namespace fs::test {

// The whole game in memory, in virtual time, with the device clock set by the test.
class RewardsFixture : public ::testing::Test {
  protected:
    static constexpr LocalDateTime kStart{2024, 5, 1, 12, 0, 0};

    ~RewardsFixture() override {
        session.reset();
        CloudService::ResetCache();
        Random::ReseedDefaultFromSystem();
    }

    // Opens the game with the device's clock at kStart; `before` writes the device's local
    // settings before the scene first starts. Runs up to the main menu.
    void Launch(const std::function<void(LocalSettings&)>& before = {}) {
        Random::SeedDefault(8);
        CloudService::ResetCache();
        session = GameSession::OpenInMemory();
        clock = std::make_unique<SceneLocalClock>(session->scene(), kStart);
        session->device().SetClock(clock.get());
        if (before)
            before(LocalSettings::Current());
        session->Load();
        ASSERT_TRUE(RunUntil(GameSession::AtMainMenu, 60));
    }

    // Leaves for the menu as the table's home button does: the scene loads again.
    void ReturnToMenu() {
        const int reloads = scene().reloadCount();
        ui().HomeButton();
        ASSERT_TRUE(RunUntil(
            [&] { return scene().reloadCount() > reloads && GameSession::AtMainMenu(); }, 10));
    }

    bool RunUntil(const std::function<bool()>& done, double limit, double dt = 0.05) {
        return session->driver().RunUntil(done, limit, dt);
    }
    void RunFor(double seconds) { session->driver().RunFor(seconds, 0.05); }

    Scene& scene() { return session->scene(); }
    UIManager& ui() { return *UIManager::m_instance; }
    LocalSettings& settings() { return LocalSettings::Current(); }
    std::int64_t SecondsFromStart(const LocalDateTime& t) const {
        return ToSeconds(t) - ToSeconds(kStart);
    }

    ScopedLogCapture log;
    std::unique_ptr<GameSession> session;
    std::unique_ptr<SceneLocalClock> clock;
};

}  // namespace fs::test
