#pragma once

#include <string>

#include "app/ServicePanels.h"
#include "platform/remote/RemoteGameServices.h"

namespace fs {

// The game services of an account on a server, with their screens drawn from the server's
// data on the game's panels (the same panels as the local services'): the achievements the
// account has unlocked, and the leaderboard's top rows with the player's own rank, for today,
// this week or all time. A screen says so while it waits for the server, and says why when the
// server cannot answer. Every other call goes straight to the remote services.
class ServerServicePanels : public GameServices {
  public:
    ServerServicePanels(ServicePanels& panels, RemoteGameServices& services)
        : m_panels(panels), m_services(services) {}

    bool IsAvailable() const override { return m_services.IsAvailable(); }
    bool IsAuthenticated() const override { return m_services.IsAuthenticated(); }
    void Authenticate(Done done) override { m_services.Authenticate(std::move(done)); }
    std::string LocalPlayerAlias() const override { return m_services.LocalPlayerAlias(); }
    void LoadFriends(FriendsDone done) override { m_services.LoadFriends(std::move(done)); }
    void ReportProgress(const std::string& id, double percent, Done done) override {
        m_services.ReportProgress(id, percent, std::move(done));
    }
    void ReportScore(const std::string& id, std::int64_t score, Done done) override {
        m_services.ReportScore(id, score, std::move(done));
    }
    void ShowAchievements(Closed closed) override;
    void ShowLeaderboard(const std::string& leaderboardId, LeaderboardTimeScope scope,
                         Closed closed) override;

  private:
    // The rows a leaderboard screen shows.
    static constexpr int kTopRows = 11;

    ServicePanels& m_panels;
    RemoteGameServices& m_services;
    int m_shown = 0;  // numbers each screen opened, so a late answer does not replace a newer one
};

}  // namespace fs
