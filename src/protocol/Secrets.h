#pragma once

#include <array>
#include <string>
#include <string_view>

namespace fs::protocol {

// A new user id: 128 bits from the operating system's random source, as 32 hex digits.
std::string NewUserId();

// A bot-style user id (the server's member, the server's bots): 16 characters of a-z and 0-9
// from the operating system's random source.
std::string NewBotStyleId();

// A room password as the service keeps it: a random salt and a keyed hash, never the text.
class PasswordHash {
  public:
    PasswordHash() = default;
    // Hashes `password` with a fresh salt; an empty password means "no password".
    explicit PasswordHash(std::string_view password);
    bool empty() const { return m_empty; }
    // Whether `attempt` is the password; compares the hashes in constant time. A room without
    // a password admits any attempt.
    bool Check(std::string_view attempt) const;

  private:
    bool m_empty = true;
    std::array<unsigned char, 16> m_salt{};
    std::array<unsigned char, 32> m_hash{};
};

}  // namespace fs::protocol
