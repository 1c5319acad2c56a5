#pragma once

#include <string>

#include "app/ForwardingGameServices.h"
#include "app/ServicePanels.h"
#include "platform/remote/RemoteGameServices.h"

namespace fs {

// The game services of an account on a server, with their screens drawn from the server's
// data on the game's panels (the same panels as the local services'): the achievements the
// account has unlocked, and the leaderboard's top rows with the player's own rank, for today,
// this week or all time. A screen says so while it waits for the server, and says why when the
// server cannot answer. Every other call goes straight to the remote services.
class ServerServicePanels : public ForwardingGameServices {
  public:
    ServerServicePanels(ServicePanels& panels, RemoteGameServices& services)
        : ForwardingGameServices(services), m_panels(panels), m_services(services) {}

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
