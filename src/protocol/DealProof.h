#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fs::protocol {

// A provable deal. Before a hand's cards go out the dealer publishes a commitment: the BLAKE2b
// hash (32 bytes, as 64 lowercase hex digits) of
//   "foursets deal\n" + the hand number in decimal + "\n" + the 52 card codes in deal order
//   joined by "," + "\n" + the 32 bytes of a fresh secret.
// After the hand's last trick it reveals the order and the secret (as 64 hex digits); anyone can
// then recompute the hash. Card k of the order (from 0) goes to seat k mod 4.
inline constexpr std::size_t kDealSecretBytes = 32;

// True for the text code of one of the 52 cards: the suit 0-3, "-", the rank 2-14, in decimals
// without leading zeros ("3-14" is the ace of spades).
bool IsPackCode(std::string_view code);

// The 52 codes of the pack, suit by suit, rank by rank.
std::vector<std::string> PackCodes();

// The pack in a uniformly random order drawn from the operating system's random source.
std::vector<std::string> ShuffledPack();

// A fresh secret of kDealSecretBytes random bytes, as hex.
std::string NewDealSecret();

// Why `order` is not the 52 cards of the pack, each once; nullopt when it is.
std::optional<std::string> CheckPackOrder(const std::vector<std::string>& order);

// The commitment to hand `hand` dealt in `order` with `secretHex`. The order must be the pack
// (CheckPackOrder) and the secret 64 hex digits; otherwise the result is empty.
std::string CommitDeal(int hand, const std::vector<std::string>& order, std::string_view secretHex);

// Why the reveal (`order`, `secretHex`) of hand `hand` does not open `commitment`; nullopt when
// it does. The texts are for people: "the revealed deal does not match its commitment", ...
std::optional<std::string> CheckReveal(std::string_view commitment, int hand,
                                       const std::vector<std::string>& order,
                                       std::string_view secretHex);

// The four hands of a deal in `order`, by seat: card k to seat k mod 4.
std::array<std::vector<std::string>, 4> DealtHands(const std::vector<std::string>& order);

}  // namespace fs::protocol
