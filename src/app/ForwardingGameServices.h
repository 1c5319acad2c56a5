/*
 * Wraps one GameServices object in another, so that a subclass can replace single calls while the
 * others reach the wrapped object. Callbacks are moved along untouched; the wrapper neither calls
 * nor keeps them.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/services/GameServices.h"

namespace fs {

// Game services that pass every call on to `inner` except the two screens, which the subclass
// shows itself.
class ForwardingGameServices : public GameServices {
  public:
    explicit ForwardingGameServices(GameServices& inner) : m_inner(inner) {}

    bool IsAvailable() const override { return m_inner.IsAvailable(); }
    bool IsAuthenticated() const override { return m_inner.IsAuthenticated(); }
    void Authenticate(Done done) override { m_inner.Authenticate(std::move(done)); }
    std::string LocalPlayerAlias() const override { return m_inner.LocalPlayerAlias(); }
    void LoadFriends(FriendsDone done) override { m_inner.LoadFriends(std::move(done)); }
    void ReportProgress(const std::string& id, double percent, Done done) override {
        m_inner.ReportProgress(id, percent, std::move(done));
    }
    void ReportScore(const std::string& id, std::int64_t score, Done done) override {
        m_inner.ReportScore(id, score, std::move(done));
    }

  private:
    // Held by reference and not owned: the wrapped object has to outlive this one.
    GameServices& m_inner;
};

}  // namespace fs
