#pragma once

#include <chrono>

namespace fs::server {

// Decides, each time a connection's idle timer fires, what to do about its silence. A
// connection silent for half the idle time is pinged; one that has sent nothing in the half
// idle time since that ping (so nothing for the whole idle time) is dropped. Anything heard
// after the ping, its pong above all, clears it, however late either timer fires. Times are on
// the steady clock; the owner passes the time it last heard from the client.
class IdleWatch {
  public:
    using Clock = std::chrono::steady_clock;
    enum class Action { Wait, Ping, Drop };
    struct Step {
        Action action;
        Clock::time_point next;  // when to check again (Wait and Ping)
    };

    explicit IdleWatch(Clock::duration idle) : m_half(idle / 2) {}

    Step Check(Clock::time_point now, Clock::time_point heard) {
        if (m_pinged && heard >= m_pingedAt)
            m_pinged = false;  // answered
        if (!m_pinged) {
            if (now - heard < m_half)
                return {Action::Wait, heard + m_half};
            m_pinged = true;
            m_pingedAt = now;
            return {Action::Ping, now + m_half};
        }
        if (now - m_pingedAt >= m_half)
            return {Action::Drop, now};
        return {Action::Wait, m_pingedAt + m_half};
    }

  private:
    Clock::duration m_half;
    bool m_pinged = false;
    Clock::time_point m_pingedAt{};
};

}  // namespace fs::server
