/*
 * Keeps one hash per seat and matches presented keys against it. Issue stores the hash of the hex
 * text, not of the raw bytes, so Redeem can hash what it is given directly. A seat without
 * `heldUntil` has no deadline; Hold sets one and Issue clears it. Redeem removes the seat's entry,
 * so Issue must run again before the member has a working key.
 */
#include "protocol/SeatKeys.h"

#include <sodium.h>

#include <cstdlib>

namespace fs::protocol {

namespace {

constexpr std::size_t kKeyBytes = 32;

void EnsureSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        std::abort();
}

void HashKey(std::string_view key, std::array<unsigned char, 32>& out) {
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(key.data()),
                       key.size(), nullptr, 0);
}

}  // namespace

std::string SeatKeys::Issue(int actor) {
    EnsureSodium();
    unsigned char bytes[kKeyBytes];
    randombytes_buf(bytes, sizeof bytes);
    // sodium_bin2hex also writes a terminating zero, so the buffer has 65 characters and the last
    // is dropped afterwards.
    std::string key(kKeyBytes * 2 + 1, '\0');
    sodium_bin2hex(key.data(), key.size(), bytes, sizeof bytes);
    key.pop_back();
    sodium_memzero(bytes, sizeof bytes);
    Seat& seat = m_seats[actor];
    HashKey(key, seat.hash);
    seat.heldUntil.reset();
    return key;
}

void SeatKeys::Hold(int actor, double now, double graceSeconds) {
    auto it = m_seats.find(actor);
    if (it != m_seats.end())
        it->second.heldUntil = now + graceSeconds;
}

std::optional<int> SeatKeys::Redeem(std::string_view key, double now) {
    if (key.size() != kKeyBytes * 2)
        return std::nullopt;
    EnsureSodium();
    std::array<unsigned char, 32> hash{};
    HashKey(key, hash);
    for (auto it = m_seats.begin(); it != m_seats.end(); ++it) {
        if (sodium_memcmp(hash.data(), it->second.hash.data(), hash.size()) != 0)
            continue;
        // The deadline itself is already too late: held at 100 for 30 seconds, a seat opens at
        // 129.9 but not at 130.
        if (it->second.heldUntil && now >= *it->second.heldUntil)
            return std::nullopt;
        // Copied first, because erasing the entry invalidates the iterator.
        const int actor = it->first;
        m_seats.erase(it);
        return actor;
    }
    return std::nullopt;
}

void SeatKeys::Forget(int actor) {
    m_seats.erase(actor);
}

bool SeatKeys::Held(int actor, double now) const {
    auto it = m_seats.find(actor);
    return it != m_seats.end() && it->second.heldUntil && now < *it->second.heldUntil;
}

}  // namespace fs::protocol
