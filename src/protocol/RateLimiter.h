#pragma once

#include <algorithm>

namespace fs::protocol {

// A token bucket: `rate` tokens a second, at most `burst` kept. Times are seconds on any
// monotonic clock the owner chooses.
class RateLimiter {
  public:
    RateLimiter(double rate, double burst) : m_rate(rate), m_burst(burst), m_tokens(burst) {}

    // Takes one token at time `now`; false when none is left.
    bool Take(double now) {
        if (m_last >= 0 && now > m_last)
            m_tokens = std::min(m_burst, m_tokens + (now - m_last) * m_rate);
        if (now > m_last)
            m_last = now;
        if (m_tokens < 1)
            return false;
        m_tokens -= 1;
        return true;
    }

  private:
    double m_rate;
    double m_burst;
    double m_tokens;
    double m_last = -1;
};

}  // namespace fs::protocol
