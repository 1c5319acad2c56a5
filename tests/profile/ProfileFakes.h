/*
 * Stands in for the device and the game services in tests, with results set through public fields.
 * The device derives both its date and its day of the year from one day number. The game services
 * post their completions to the queue they are given instead of calling back directly, so a caller
 * hears the outcome only once that queue runs.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/services/Device.h"
#include "platform/services/GameServices.h"
#include "platform/services/MainThread.h"

namespace fs::test {

// A device with a fixed culture and user and a date the test sets.
class FakeDevice : public Device {
  public:
    std::string CultureEnglishName() const override { return "English (United States)"; }
    std::string UserName() const override { return "tester"; }
    int LocalDayOfYear() const override { return day; }
    // Day 1 is noon on 1 January 2024 and day 32 is 1 February. The date agrees with
    // LocalDayOfYear up to 366; for 367 it is already 1 January 2025.
    LocalDateTime Now() const override { return AddDays({2024, 1, 1, 12, 0, 0}, day - 1); }
    int day = 1;
};

// Game services that record every report and answer as the test scripts them, on a later frame.
class ScriptedGameServices : public GameServices {
  public:
    explicit ScriptedGameServices(PostToMain post) : m_post(std::move(post)) {}

    bool available = false;
    bool success = true;
    ErrorText error;
    std::optional<std::vector<GameFriend>> friends;
    std::vector<std::string> progressIds;  // every achievement report, in call order

    bool IsAvailable() const override { return available; }
    bool IsAuthenticated() const override { return false; }
    void Authenticate(Done done) override { Answer(std::move(done)); }
    std::string LocalPlayerAlias() const override { return "scripted"; }
    void LoadFriends(FriendsDone done) override {
        m_post([f = friends, e = error, done = std::move(done)] { done(f, e); });
    }
    // The id is kept at the call, whatever the outcome; the percentage is dropped.
    void ReportProgress(const std::string& id, double, Done done) override {
        progressIds.push_back(id);
        Answer(std::move(done));
    }
    void ReportScore(const std::string&, std::int64_t, Done done) override {
        Answer(std::move(done));
    }
    void ShowAchievements(Closed closed) override {
        m_post([e = error, closed = std::move(closed)] { closed(e); });
    }
    void ShowLeaderboard(const std::string&, LeaderboardTimeScope, Closed closed) override {
        m_post([e = error, closed = std::move(closed)] { closed(e); });
    }

    int Count(const std::string& id) const {
        int n = 0;
        for (const std::string& p : progressIds)
            n += p == id ? 1 : 0;
        return n;
    }

  private:
    void Answer(Done done) {
        // The outcome is copied now, so a change to `success` or `error` after the call affects
        // later calls only.
        m_post([s = success, e = error, done = std::move(done)] { done(s, e); });
    }
    PostToMain m_post;
};

}  // namespace fs::test
