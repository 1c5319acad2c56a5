#pragma once

#include <algorithm>

namespace fs::protocol {

// A token bucket: `rate` tokens a second, at most `burst` kept. Times are seconds on any
// monotonic clock the owner chooses.
class RateLimiter {
  public:
    RateLimiter(double rate, double burst) : m_rate(rate), m_burst(burst), m_tokens(burst) {}

    // Takes one token at time `now`; false when none is left.
    bool Take(double now) { return Take(now, 1); }
    // Takes `amount` tokens at time `now`, all or none; false (nothing taken) when fewer are
    // left.
    bool Take(double now, double amount) {
        if (m_last >= 0 && now > m_last)
            m_tokens = std::min(m_burst, m_tokens + (now - m_last) * m_rate);
        if (now > m_last)
            m_last = now;
        if (m_tokens < amount)
            return false;
        m_tokens -= amount;
        return true;
    }

  private:
    double m_rate;
    double m_burst;
    double m_tokens;
    double m_last = -1;
};

}  // namespace fs::protocol
