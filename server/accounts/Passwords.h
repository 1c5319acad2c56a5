#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "server/accounts/AccountStore.h"

namespace fs::server::accounts {

// Argon2id cost of a password hash.
struct PasswordCost {
    unsigned long long ops = 2;        // the interactive cost of libsodium
    std::size_t memBytes = 64u << 20;  // 64 MiB, likewise
};

// The Argon2id string of `password` with a fresh salt; nullopt when the hash cannot be made
// (out of memory).
std::optional<std::string> HashPassword(const std::string& password, const PasswordCost& cost);
// Whether `password` matches the stored string; compares in constant time.
bool VerifyPassword(const std::string& stored, const std::string& password);

// A new session token: 256 bits from the operating system's random source, as 64 hex digits,
// and the hash under which the server keeps it.
struct NewToken {
    std::string text;
    TokenHash hash;
};
NewToken MakeToken();
// The hash of a token as the client sends it; nullopt for text that is no token.
std::optional<TokenHash> HashToken(const std::string& text);

}  // namespace fs::server::accounts
