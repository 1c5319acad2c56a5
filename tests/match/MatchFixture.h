/*
 * Gives match tests a running game to drive frame by frame, and a log sink that stamps each line
 * with the scene's clock, so a test can ask when a message appeared. The sink and the fixture
 * share one scene pointer: it is null until the session is open, and lines written before that get
 * time 0. The random seed, the cloud cache and the list of log sinks outlive a single test, so the
 * constructor sets them and the destructor resets them.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/GameSession.h"
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Widgets.h"
#include "profile/CloudService.h"
#include "screens/TablePanel.h"
#include "screens/UIManager.h"
#include "seats/Player.h"

namespace fs::test {

// Log lines stamped with the scene's game time.
class TimedLog : public LogSink {
  public:
    // Binds to the caller's pointer variable, not to its present value, so a scene assigned later
    // is seen here. That variable has to outlive the sink.
    explicit TimedLog(const Scene*& scene) : LogSink(LogLevel::Debug), m_scene(scene) {}
    struct Line {
        double time;
        std::string text;
    };
    void Write(LogLevel, std::string_view line) override {
        lines.push_back({m_scene ? m_scene->time().time : 0, std::string(line)});
    }
    // Times of the lines that start with `prefix`.
    std::vector<double> Times(const std::string& prefix) const {
        std::vector<double> out;
        for (const Line& l : lines) {
            if (l.text.starts_with(prefix))
                out.push_back(l.time);
        }
        return out;
    }
    std::vector<std::string> Texts(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const Line& l : lines) {
            if (l.text.starts_with(prefix))
                out.push_back(l.text);
        }
        return out;
    }
    std::vector<Line> lines;

  private:
    const Scene*& m_scene;
};

// The whole game in memory, seeded, started up to the main menu.
class MatchFixture : public ::testing::Test {
  protected:
    // The sink is added before the session opens, so start-up lines are kept too. scenePtr has to
    // stay declared above log, because log binds to it.
    MatchFixture() : log(scenePtr) {
        Random::SeedDefault(2024);
        CloudService::ResetCache();
        Log::AddSink(&log);
        session = GameSession::OpenInMemory();
        scenePtr = &session->scene();
        session->Load();
        EXPECT_TRUE(session->driver().RunUntil(GameSession::AtMainMenu, 60));
    }
    ~MatchFixture() override {
        session.reset();
        Log::RemoveSink(&log);
        CloudService::ResetCache();
        Random::ReseedDefaultFromSystem();
    }

    UIManager& ui() { return *UIManager::m_instance; }
    GameManager& game() { return *GameManager::m_instance; }
    CardManager& cards() { return *CardManager::m_instance; }
    double now() const { return scenePtr->time().time; }
    // Runs in frames of at most `dt` until `done` or `limit` seconds pass.
    bool RunUntil(const std::function<bool()>& done, double limit, double dt = 0.01) {
        return session->driver().RunUntil(done, limit, dt);
    }
    // Presses what a player using automatic arrangement and play presses, until the finish.
    bool PlayToFinish() {
        // The condition itself does the pressing and returns false so that frames go on. Auto play
        // is pressed only while m_autoMode is off, since the ready panel can show again with it
        // already on.
        return RunUntil(
            [&] {
                if (ui().FinishShown())
                    return true;
                if (ui().Table().m_readyGamePanel->activeInHierarchy()) {
                    if (!game().m_autoMode)
                        ui().AutoPlayButton();
                    ui().AutoSortButton();
                    ui().ReadyButton();
                }
                return false;
            },
            24 * 3600, 1.0);
    }

    const Scene* scenePtr = nullptr;
    TimedLog log;
    std::unique_ptr<GameSession> session;
};

}  // namespace fs::test
