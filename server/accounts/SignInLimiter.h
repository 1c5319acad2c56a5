#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>

namespace fs::server::accounts {

// Counts failed sign-ins per key (an account name, or an address) over a sliding window. Once
// a key has `maxFailures` failures inside the window, further attempts are refused until the
// oldest of them leaves it. Times are seconds on any clock the owner chooses. Not thread-safe.
class SignInLimiter {
  public:
    SignInLimiter(int maxFailures, double windowSeconds, std::size_t maxKeys = 100000)
        : m_max(maxFailures), m_window(windowSeconds), m_maxKeys(maxKeys) {}

    // 0 when an attempt may go ahead; otherwise the seconds until one may.
    double RetryAfter(const std::string& key, double now);
    void Failed(const std::string& key, double now);
    // A success forgets the key's failures.
    void Succeeded(const std::string& key) { m_failures.erase(key); }

  private:
    void Prune(double now);

    int m_max;
    double m_window;
    std::size_t m_maxKeys;
    std::unordered_map<std::string, std::deque<double>> m_failures;
};

}  // namespace fs::server::accounts
