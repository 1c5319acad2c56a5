/*
 * Shuffles the pack, commits to its order with a hash and later checks a revealed order against
 * that commitment. A dealer takes ShuffledPack and NewDealSecret, publishes CommitDeal's result
 * and reveals the inputs afterwards; CheckReveal recomputes the same hash from them. Order and
 * secret are validated before hashing, so each deal has exactly one accepted spelling. Functions
 * that use libsodium's random source or hash call EnsureSodium first.
 */
#include "protocol/DealProof.h"

#include <sodium.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <set>

namespace fs::protocol {

namespace {

void EnsureSodium() {
    // A function-local static runs sodium_init once, even with several threads. It returns 0 or 1
    // on success and -1 on failure, and going on without it would leave the random source
    // unprepared.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        std::abort();
}

// Reads a decimal number without sign or leading zeros; -1 when it is none.
int SmallNumber(std::string_view text) {
    // The two-digit limit also rules out overflow. "0" passes, while "07" is refused for its
    // leading zero.
    if (text.empty() || text.size() > 2 || (text.size() > 1 && text[0] == '0'))
        return -1;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

bool DecodeSecret(std::string_view hex, std::array<unsigned char, kDealSecretBytes>& out) {
    if (hex.size() != kDealSecretBytes * 2)
        return false;
    // sodium_hex2bin takes upper-case digits as well, so they are refused here first.
    for (char c : hex) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    std::size_t len = 0;
    return sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &len, nullptr) ==
               0 &&
           len == out.size();
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
    // One extra byte for the terminating zero sodium_bin2hex writes, which pop_back then removes:
    // 32 bytes need 65 characters and leave 64.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

}  // namespace

bool IsPackCode(std::string_view code) {
    std::size_t dash = code.find('-');
    if (dash == std::string_view::npos)
        return false;
    int suit = SmallNumber(code.substr(0, dash));
    int rank = SmallNumber(code.substr(dash + 1));
    // SmallNumber's -1 falls outside both ranges, so malformed parts need no test of their own.
    return suit >= 0 && suit <= 3 && rank >= 2 && rank <= 14;
}

std::vector<std::string> PackCodes() {
    std::vector<std::string> pack;
    pack.reserve(52);
    for (int suit = 0; suit < 4; ++suit) {
        for (int rank = 2; rank <= 14; ++rank)
            pack.push_back(std::to_string(suit) + "-" + std::to_string(rank));
    }
    return pack;
}

std::vector<std::string> ShuffledPack() {
    EnsureSodium();
    std::vector<std::string> pack = PackCodes();
    // A Fisher-Yates shuffle from the back. The bound i + 1 is exclusive, so a card may stay where
    // it is; leaving that out would make some orders impossible.
    for (std::size_t i = pack.size() - 1; i > 0; --i) {
        std::size_t j = randombytes_uniform(static_cast<std::uint32_t>(i + 1));
        std::swap(pack[i], pack[j]);
    }
    return pack;
}

std::string NewDealSecret() {
    EnsureSodium();
    std::array<unsigned char, kDealSecretBytes> secret{};
    randombytes_buf(secret.data(), secret.size());
    std::string hex = Hex(secret.data(), secret.size());
    // Wipes the raw bytes in a way the compiler may not drop; the returned hex still holds the
    // secret.
    sodium_memzero(secret.data(), secret.size());
    return hex;
}

std::optional<std::string> CheckPackOrder(const std::vector<std::string>& order) {
    if (order.size() != 52)
        return "the revealed deal holds " + std::to_string(order.size()) + " cards, not 52";
    // The views point into `order`, which outlives the set. With 52 valid codes and no repeats, no
    // card can be missing.
    std::set<std::string_view> seen;
    for (const std::string& code : order) {
        if (!IsPackCode(code))
            return "the revealed deal holds \"" + code + "\", which is no card of the pack";
        if (!seen.insert(code).second)
            return "the revealed deal holds " + code + " twice";
    }
    return std::nullopt;
}

std::string CommitDeal(int hand, const std::vector<std::string>& order,
                       std::string_view secretHex) {
    std::array<unsigned char, kDealSecretBytes> secret{};
    if (CheckPackOrder(order) || !DecodeSecret(secretHex, secret))
        return {};
    EnsureSodium();
    std::string text = "foursets deal\n" + std::to_string(hand) + "\n";
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k > 0)
            text += ',';
        text += order[k];
    }
    text += '\n';
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 32);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(text.data()),
                              text.size());
    // The secret goes in as its 32 raw bytes, not as hex. Hashing in two updates gives the same
    // digest as hashing the joined bytes.
    crypto_generichash_update(&state, secret.data(), secret.size());
    unsigned char digest[32];
    crypto_generichash_final(&state, digest, sizeof digest);
    sodium_memzero(secret.data(), secret.size());
    return Hex(digest, sizeof digest);
}

std::optional<std::string> CheckReveal(std::string_view commitment, int hand,
                                       const std::vector<std::string>& order,
                                       std::string_view secretHex) {
    if (auto bad = CheckPackOrder(order))
        return bad;
    std::array<unsigned char, kDealSecretBytes> secret{};
    if (!DecodeSecret(secretHex, secret))
        return std::string("the revealed secret is not 64 lowercase hex digits");
    // Order and secret have passed their checks, so this is never CommitDeal's empty result and an
    // empty commitment cannot match it.
    std::string expected = CommitDeal(hand, order, secretHex);
    if (commitment != expected)
        return std::string("the revealed deal does not match its commitment");
    return std::nullopt;
}

std::array<std::vector<std::string>, 4> DealtHands(const std::vector<std::string>& order) {
    std::array<std::vector<std::string>, 4> hands;
    // Seat 0 gets cards 0, 4, 8 and so on up to 48, which makes 13 cards a seat for a full pack.
    // The order is not checked here.
    for (std::size_t k = 0; k < order.size(); ++k)
        hands[k % 4].push_back(order[k]);
    return hands;
}

}  // namespace fs::protocol
