/*
 * Draws random ids and keeps room passwords as salted hashes. The functions that draw random bytes
 * call EnsureSodium first; Check need not, since it hashes only when the constructor has already
 * done so for a non-empty password.
 */
#include "protocol/Secrets.h"

#include <sodium.h>

#include <cassert>
#include <cstdlib>

namespace fs::protocol {

namespace {

void EnsureSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        std::abort();
}

void Hash(std::string_view text, const std::array<unsigned char, 16>& salt,
          std::array<unsigned char, 32>& out) {
    // The salt goes in as the hash's key, so equal passwords with different salts give different
    // hashes.
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), salt.data(), salt.size());
}

}  // namespace

std::string NewUserId() {
    EnsureSodium();
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    // Two digits for each of 16 bytes plus the terminating zero, 33 characters; the returned
    // string takes the first 32.
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return std::string(hex, sizeof bytes * 2);
}

std::string NewBotStyleId() {
    EnsureSodium();
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string id(16, ' ');
    for (char& c : id)
        c = kAlphabet[randombytes_uniform(36)];
    return id;
}

PasswordHash::PasswordHash(std::string_view password) {
    if (password.empty())
        return;
    EnsureSodium();
    m_empty = false;
    randombytes_buf(m_salt.data(), m_salt.size());
    Hash(password, m_salt, m_hash);
}

bool PasswordHash::Check(std::string_view attempt) const {
    if (m_empty)
        return true;
    std::array<unsigned char, 32> h{};
    Hash(attempt, m_salt, h);
    return sodium_memcmp(h.data(), m_hash.data(), h.size()) == 0;
}

}  // namespace fs::protocol
