/*
 * Decides what a client's account requests may contain before the store acts on them: names,
 * passwords, achievement ids and profile writes. The functions keep no state between calls.
 * RangeOf holds the numeric limits; CheckWrite applies them to the size of a change or to a value
 * being set, while the total that an addition leads to is left to the store, which knows the old
 * value. CutText shortens client text for messages and leaderboard rows.
 */
#include "server/accounts/AccountRules.h"

#include <algorithm>
#include <cmath>

#include "protocol/ProfileKeys.h"

namespace fs::server::accounts {

namespace p = protocol;

namespace {

constexpr std::size_t kMinName = 3;
constexpr std::size_t kMinPassword = 8;
constexpr std::size_t kMaxAchievementId = 64;

// Spelled out as ranges instead of using isalnum, so the locale has no say and the bytes of a
// multi-byte UTF-8 character are refused.
bool NameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// Whole numbers up to 10^15 are exact in a double, with room to spare for additions.
constexpr double kCoinLimit = 1e15;

// Prints without fraction or exponent: 1e10 gives "10000000000". The value must fit a long long;
// the limits of RangeOf, at most 10^15 in size, do.
std::string Whole(double v) {
    return std::to_string(static_cast<long long>(v));
}

}  // namespace

std::string CheckAccountName(const std::string& name) {
    if (name.size() < kMinName || name.size() > kMaxAccountName)
        return "an account name has 3 to 32 characters";
    for (char c : name) {
        if (!NameCharacter(c))
            return "an account name holds only letters, digits, '_', '-' and '.'";
    }
    return {};
}

std::string CheckPassword(const std::string& password) {
    if (password.size() < kMinPassword || password.size() > kMaxPassword)
        return "a password has 8 to 128 bytes";
    return {};
}

bool CheckAchievementId(const std::string& id) {
    if (id.empty() || id.size() > kMaxAchievementId)
        return false;
    for (char c : id) {
        if (!NameCharacter(c))
            return false;
    }
    return true;
}

// "Bob_1" and "BOB_1" both become "bob_1". The sign-in code counts wrong guesses under this form,
// so a change of capitals does not start a new count.
std::string FoldedName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// The largest payout named below is 10^9 * 16/3, about 5.33 * 10^9, which stays under the 10^10
// allowed for one change.
std::optional<CounterRange> RangeOf(const std::string& key) {
    // Coins may go below zero (nothing clamps a balance); one change covers the payout of the
    // largest room fee (10^9, paid up to 16/3 times).
    if (key == "COIN" || key == "PEAKCOIN")
        return CounterRange{-kCoinLimit, kCoinLimit, 1e10};
    if (key == "EXPERIENCE")
        return CounterRange{0, kCoinLimit, 1e7};
    if (key == "WON" || key == "LOST")
        return CounterRange{0, 1e12, 1e6};
    return std::nullopt;
}

// The first check that fails gives the answer, in the order key, type, kind of write, length,
// range. A default Refusal, whose code is null, means the write may go on.
Refusal CheckWrite(const p::WriteProfile& w, std::size_t maxValueBytes) {
    const p::ProfileKey* key = p::FindProfileKey(w.key);
    if (!key)
        return {p::acc::kUnknownKey, "not a profile key: " + CutText(w.key, 64)};
    bool typeOk = false;
    switch (key->kind) {
        case p::ProfileKind::Flag:
            typeOk = std::holds_alternative<bool>(w.value);
            break;
        case p::ProfileKind::Text:
            typeOk = std::holds_alternative<std::string>(w.value);
            break;
        default:
            typeOk = std::holds_alternative<double>(w.value);
            break;
    }
    if (!typeOk)
        return {p::acc::kWrongType, w.key + " does not take that type"};
    // `add` must be set for a counter and unset for everything else, so a counter cannot be
    // overwritten with a total.
    if ((key->kind == p::ProfileKind::Counter) != w.add) {
        return {p::acc::kWrongType, key->kind == p::ProfileKind::Counter
                                        ? w.key + " takes only additions"
                                        : w.key + " takes no additions"};
    }
    if (const auto* s = std::get_if<std::string>(&w.value); s && s->size() > maxValueBytes)
        return {p::acc::kOverLimit,
                w.key + " is longer than " + std::to_string(maxValueBytes) + " bytes"};
    if (const double* d = std::get_if<double>(&w.value)) {
        // Tested apart from the ranges, because a key for which RangeOf returns nothing has no
        // other check on its number.
        if (!std::isfinite(*d))
            return {p::acc::kOutOfRange, w.key + " takes only finite numbers"};
        if (auto range = RangeOf(w.key)) {
            const bool whole = std::floor(*d) == *d;
            // A counter is judged by the step, not the total: with a maxChange of 10^6, a change
            // of 1000000 or -1000000 passes, while 1000001 and 0.5 are refused.
            if (key->kind == p::ProfileKind::Counter &&
                (!whole || std::fabs(*d) > range->maxChange)) {
                return {p::acc::kOutOfRange, w.key + " changes by a whole number from -" +
                                                 Whole(range->maxChange) + " to " +
                                                 Whole(range->maxChange)};
            }
            if (key->kind != p::ProfileKind::Counter &&
                (!whole || *d < range->minTotal || *d > range->maxTotal)) {
                return {p::acc::kOutOfRange, w.key + " is a whole number from " +
                                                 Whole(range->minTotal) + " to " +
                                                 Whole(range->maxTotal)};
            }
        }
    }
    return {};
}

std::int64_t ExperienceScore(double experience) {
    if (!std::isfinite(experience) || experience <= 0)
        return 0;
    return static_cast<std::int64_t>(std::min(experience, kCoinLimit));
}

std::string CutText(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes)
        return text;
    // With "aé" (bytes 61 C3 A9) cut to 2, text[2] is the continuation byte A9, so `end` steps
    // back to 1 and the result is "a".
    std::size_t end = bytes;
    // Back over continuation bytes to the start of the character that does not fit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

}  // namespace fs::server::accounts
