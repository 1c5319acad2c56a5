#include "server/accounts/GuessGuard.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace fs::server::accounts {

double GuessGuard::DelayAfter(int failures) const {
    if (failures <= 0 || m_base <= 0)
        return 0;
    return std::min(m_max, m_base * std::pow(2.0, std::min(failures - 1, 30)));
}

GuessGuard::Key* GuessGuard::Fresh(Keys& keys, const std::string& name, double now) {
    auto it = keys.find(name);
    if (it == keys.end())
        return nullptr;
    Key& key = it->second;
    if (now - key.last > m_forget && key.next <= now) {
        keys.erase(it);
        return nullptr;
    }
    return &key;
}

GuessGuard::Booking GuessGuard::Book(const std::string& address, const std::string& account,
                                     double now) {
    Key* a = Fresh(m_addresses, address, now);
    Key* c = a && a->failures > m_free ? Fresh(m_accounts, account, now) : nullptr;
    const double at = std::max({now, a ? a->next : now, c ? c->next : now});
    if (at - now > std::max(m_max, 0.0))
        return {false, at - now - m_max};
    // The next attempt on each line waits behind this one as if it fails too.
    if (a)
        a->next = std::max(now, a->next) + DelayAfter(a->failures);
    if (c)
        c->next = std::max(now, c->next) + DelayAfter(c->failures);
    return {true, at - now};
}

void GuessGuard::Failed(const std::string& address, const std::string& account, double now) {
    for (auto [keys, name] :
         {std::pair{&m_addresses, &address}, std::pair{&m_accounts, &account}}) {
        if (keys->size() >= m_maxKeys)
            Sweep(*keys, now);
        Key& k = (*keys)[*name];
        ++k.failures;
        k.last = now;
        k.next = std::max(k.next, now + DelayAfter(k.failures));
    }
}

// Drops keys whose failures are forgotten; when every key is still fresh, half of them go
// (the table is bounded under a flood of names), the old failures first in no strict order.
void GuessGuard::Sweep(Keys& keys, double now) {
    std::erase_if(keys, [&](const auto& kv) {
        return now - kv.second.last > m_forget && kv.second.next <= now;
    });
    if (keys.size() >= m_maxKeys) {
        auto it = keys.begin();
        std::advance(it, static_cast<long>(keys.size() / 2));
        keys.erase(keys.begin(), it);
    }
}

}  // namespace fs::server::accounts
