#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/AccountMessages.h"

namespace fs::server::accounts {

// What the account service accepts from a client, whatever store keeps the accounts.

inline constexpr std::size_t kMaxAccountName = 32;
inline constexpr std::size_t kMaxPassword = 128;
// A leaderboard row carries at most this much of a nickname (whole characters).
inline constexpr std::size_t kMaxRowNickname = 256;

// Empty when the account name is acceptable; otherwise why not.
std::string CheckAccountName(const std::string& name);
// Empty when the password is acceptable; otherwise why not.
std::string CheckPassword(const std::string& password);
bool CheckAchievementId(const std::string& id);
// The account name as look-ups compare it: ASCII letters folded to lower case.
std::string FoldedName(const std::string& name);

// The whole numbers a counter (or the peak coin) may hold, and by how much one addition may
// change it.
struct CounterRange {
    double minTotal, maxTotal;
    double maxChange;  // the size of one change, either way
};
// The range of a counter or peak key; nullopt for other keys.
std::optional<CounterRange> RangeOf(const std::string& key);

// A refusal: its code and its message; `code` empty when the request may go ahead.
struct Refusal {
    const char* code = nullptr;
    std::string message;
    explicit operator bool() const { return code != nullptr; }
};

// Checks one profile write against the key's type, kind and range, and its text against
// `maxValueBytes`. The total a counter would reach is checked by the store (against RangeOf).
Refusal CheckWrite(const protocol::WriteProfile& write, std::size_t maxValueBytes);

// The experience as a leaderboard score: the stored total without its fraction.
std::int64_t ExperienceScore(double experience);

// `text` cut to at most `bytes` bytes without splitting a UTF-8 character.
std::string CutText(const std::string& text, std::size_t bytes);

}  // namespace fs::server::accounts
