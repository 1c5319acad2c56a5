/*
 * Turns passwords into Argon2id strings and checks them, and makes and hashes session tokens.
 * `MakeToken` gives the client the hex text and the server the hash; `HashToken` later gets the
 * same hash from the text, so the token itself need not be kept. Each public function first makes
 * sure that libsodium is initialised.
 */
#include "server/accounts/Passwords.h"

#include <sodium.h>

#include <cstdlib>

namespace fs::server::accounts {

namespace {

void EnsureSodium() {
    // A function-local static is initialised once even when threads race here. sodium_init returns
    // 1 when the library was ready before, so only a negative result is a failure.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        std::abort();
}

constexpr std::size_t kTokenBytes = 32;

// A plain fast hash is enough for a token of 32 random bytes, which cannot be guessed from a list
// as a password can.
TokenHash HashBytes(const unsigned char* bytes, std::size_t n) {
    TokenHash h{};
    crypto_generichash(h.data(), h.size(), bytes, n, nullptr, 0);
    return h;
}

}  // namespace

std::optional<std::string> HashPassword(const std::string& password, const PasswordCost& cost) {
    EnsureSodium();
    char out[crypto_pwhash_STRBYTES];
    // The result string carries the algorithm, the salt and the cost, so `VerifyPassword` needs no
    // cost and old hashes still verify after the cost is changed.
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.ops, cost.memBytes,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return std::nullopt;
    }
    return std::string(out);
}

bool VerifyPassword(const std::string& stored, const std::string& password) {
    EnsureSodium();
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

NewToken MakeToken() {
    EnsureSodium();
    unsigned char bytes[kTokenBytes];
    randombytes_buf(bytes, sizeof bytes);
    char hex[kTokenBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    // The hash is taken over the raw bytes, not the hex text; `HashToken` must decode before
    // hashing or the two would never match.
    NewToken token{std::string(hex, kTokenBytes * 2), HashBytes(bytes, sizeof bytes)};
    sodium_memzero(bytes, sizeof bytes);
    return token;
}

std::optional<TokenHash> HashToken(const std::string& text) {
    EnsureSodium();
    if (text.size() != kTokenBytes * 2)
        return std::nullopt;
    unsigned char bytes[kTokenBytes];
    std::size_t n = 0;
    // With no end pointer given, sodium_hex2bin fails on a character that is not a hex digit
    // instead of stopping there quietly.
    if (sodium_hex2bin(bytes, sizeof bytes, text.data(), text.size(), nullptr, &n, nullptr) != 0 ||
        n != kTokenBytes) {
        return std::nullopt;
    }
    TokenHash h = HashBytes(bytes, n);
    sodium_memzero(bytes, sizeof bytes);
    return h;
}

}  // namespace fs::server::accounts
