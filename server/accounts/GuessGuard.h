#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

namespace fs::server::accounts {

// Slows down password guessing without locking anybody out. Every wrong password makes the
// next attempt from its address, and the next attempt on its account, wait longer (doubling
// from `baseDelay` up to `maxDelay`); attempts wait in line behind those booked before them.
// The account's line holds only attempts from addresses that have failed more than
// `freeFailures` times (on any account): its owner, signing in from an address that has not been
// guessing, goes straight to the check however many strangers guess at the account. A key
// forgets its failures `forgetAfter` seconds after the last one. Accounts are keyed as the
// caller folds their names. Not thread-safe; times are seconds on a monotonic clock.
class GuessGuard {
  public:
    GuessGuard(double baseDelay, double maxDelay, double forgetAfter, int freeFailures = 2,
               std::size_t maxKeys = 100000)
        : m_base(baseDelay),
          m_max(maxDelay),
          m_forget(forgetAfter),
          m_free(freeFailures),
          m_maxKeys(maxKeys) {}

    struct Booking {
        bool booked = false;  // false: the wait would exceed the longest delay; try later
        double wait = 0;      // seconds before the password may be checked (or until retrying)
    };
    // Books an attempt on `account` from `address` at `now`.
    Booking Book(const std::string& address, const std::string& account, double now);
    // The password of a booked attempt was wrong.
    void Failed(const std::string& address, const std::string& account, double now);
    // The right password: the account forgets its failures (the address does not, so guessing
    // between sign-ins to one's own account gains nothing).
    void Succeeded(const std::string& account) { m_accounts.erase(account); }

  private:
    struct Key {
        int failures = 0;
        double next = 0;  // no attempt is checked before this time
        double last = 0;  // of the last failure
    };
    using Keys = std::unordered_map<std::string, Key>;
    double DelayAfter(int failures) const;
    // The key's entry, its failures forgotten when old; nullptr when it has none to keep.
    Key* Fresh(Keys& keys, const std::string& name, double now);
    void Sweep(Keys& keys, double now);

    double m_base;
    double m_max;
    double m_forget;
    int m_free;
    std::size_t m_maxKeys;
    Keys m_addresses;
    Keys m_accounts;
};

}  // namespace fs::server::accounts
