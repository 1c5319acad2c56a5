#include "server/PasswordGuard.h"

#include <algorithm>
#include <cmath>

namespace fs::server {

double PasswordGuard::DelayAfter(int failures) const {
    if (failures <= 0 || m_base <= 0)
        return 0;
    return std::min(m_max, m_base * std::pow(2.0, std::min(failures - 1, 30)));
}

PasswordGuard::Key& PasswordGuard::Fresh(std::map<std::string, Key>& keys, const std::string& name,
                                         double now) {
    Key& key = keys[name];
    if (key.failures > 0 && now - key.last > m_forget && key.next <= now)
        key = Key{};
    return key;
}

void PasswordGuard::Sweep(std::map<std::string, Key>& keys, double now) {
    for (auto it = keys.begin(); it != keys.end();) {
        const bool forgotten = now - it->second.last > m_forget && it->second.next <= now;
        it = forgotten ? keys.erase(it) : std::next(it);
    }
}

double PasswordGuard::Book(const std::string& address, const std::string& room, double now) {
    std::lock_guard lock(m_mutex);
    Key& a = Fresh(m_addresses, address, now);
    Key& r = Fresh(m_rooms, room, now);
    const double at = std::max({now, a.next, r.next});
    // The next attempt on each key waits behind this one as if it fails too; each key keeps
    // its own line, so a slow address does not hold up a room, nor a slow room an address.
    a.next = std::max(now, a.next) + DelayAfter(a.failures);
    r.next = std::max(now, r.next) + DelayAfter(r.failures);
    if (a.failures == 0 && a.next <= now)
        m_addresses.erase(address);
    if (r.failures == 0 && r.next <= now)
        m_rooms.erase(room);
    return at - now;
}

void PasswordGuard::Failed(const std::string& address, const std::string& room, double now) {
    std::lock_guard lock(m_mutex);
    for (auto [keys, name] : {std::pair{&m_addresses, &address}, std::pair{&m_rooms, &room}}) {
        Key& k = (*keys)[*name];
        ++k.failures;
        k.last = now;
        k.next = std::max(k.next, now + DelayAfter(k.failures));
    }
    // Forgotten keys are swept whenever the maps have doubled, so a sweep costs little per
    // failure and the maps hold only recent guessers.
    if (m_addresses.size() + m_rooms.size() >= m_sweepAt) {
        Sweep(m_addresses, now);
        Sweep(m_rooms, now);
        m_sweepAt = std::max<std::size_t>(1024, 2 * (m_addresses.size() + m_rooms.size()));
    }
}

}  // namespace fs::server
