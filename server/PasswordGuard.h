#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace fs::server {

// Slows down password guessing: every wrong password for a room, and every wrong password
// from an address, makes the next attempt on that room, and from that address, wait longer
// (doubling from `baseDelay` up to `maxDelay`). Attempts are spaced, not refused, so the
// owner of the right password still gets in, only later. A key forgets its failures after
// `forgetAfter` seconds without one. Thread-safe; times are seconds on a monotonic clock.
class PasswordGuard {
  public:
    PasswordGuard(double baseDelay, double maxDelay, double forgetAfter = 600)
        : m_base(baseDelay), m_max(maxDelay), m_forget(forgetAfter) {}

    // Books an attempt at time `now` on `room` from `address`; returns how many seconds it
    // must wait before the password is checked: until both the address and the room are
    // free of the waits their failures (and the attempts booked before) impose.
    double Book(const std::string& address, const std::string& room, double now);
    // The password of a booked attempt was wrong.
    void Failed(const std::string& address, const std::string& room, double now);

  private:
    struct Key {
        int failures = 0;
        double next = 0;  // no attempt is checked before this time
        double last = 0;  // of the last failure
    };
    Key& Fresh(std::map<std::string, Key>& keys, const std::string& name, double now);
    void Sweep(std::map<std::string, Key>& keys, double now);
    double DelayAfter(int failures) const;

    double m_base;
    double m_max;
    double m_forget;
    std::mutex m_mutex;
    std::map<std::string, Key> m_addresses;
    std::map<std::string, Key> m_rooms;
    std::size_t m_sweepAt = 1024;
};

}  // namespace fs::server
