#include "server/accounts/SignInLimiter.h"

#include <iterator>

namespace fs::server::accounts {

double SignInLimiter::RetryAfter(const std::string& key, double now) {
    auto it = m_failures.find(key);
    if (it == m_failures.end())
        return 0;
    std::deque<double>& times = it->second;
    while (!times.empty() && times.front() <= now - m_window)
        times.pop_front();
    if (times.empty()) {
        m_failures.erase(it);
        return 0;
    }
    if (static_cast<int>(times.size()) < m_max)
        return 0;
    return times[times.size() - static_cast<std::size_t>(m_max)] + m_window - now;
}

void SignInLimiter::Failed(const std::string& key, double now) {
    if (m_failures.size() >= m_maxKeys)
        Prune(now);
    std::deque<double>& times = m_failures[key];
    times.push_back(now);
    while (static_cast<int>(times.size()) > m_max)
        times.pop_front();
}

// Drops keys whose failures have all left the window; when every key is still fresh, the
// oldest half goes, so memory stays bounded under a flood of names.
void SignInLimiter::Prune(double now) {
    for (auto it = m_failures.begin(); it != m_failures.end();) {
        if (it->second.empty() || it->second.back() <= now - m_window) {
            it = m_failures.erase(it);
        } else {
            ++it;
        }
    }
    if (m_failures.size() >= m_maxKeys) {
        auto it = m_failures.begin();
        std::advance(it, static_cast<long>(m_failures.size() / 2));
        m_failures.erase(m_failures.begin(), it);
    }
}

}  // namespace fs::server::accounts
