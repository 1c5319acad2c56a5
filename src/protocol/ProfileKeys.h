#pragma once

#include <string_view>

namespace fs::protocol {

// How the account service keeps one profile key.
enum class ProfileKind {
    Flag,     // a bool; the last write in the server's order wins
    Text,     // a string; the last write wins
    Number,   // a double; the last write wins
    Counter,  // a double changed only by signed additions, which the server adds up
    Peak,     // a double that only rises: the highest of every write and of the merged coins
};

struct ProfileKey {
    std::string_view name;
    ProfileKind kind;
};

// The keys of a profile, in the order the profile lists them.
inline constexpr ProfileKey kProfileKeys[] = {
    {"REGISTER", ProfileKind::Flag}, {"AVATAR", ProfileKind::Text},
    {"NICKNAME", ProfileKind::Text}, {"EXPERIENCE", ProfileKind::Counter},
    {"COIN", ProfileKind::Counter},  {"WON", ProfileKind::Counter},
    {"LOST", ProfileKind::Counter},  {"PEAKCOIN", ProfileKind::Peak},
    {"PEAKHAND", ProfileKind::Text}, {"COUNTRY", ProfileKind::Text},
    {"SOUND", ProfileKind::Flag},    {"AUDIO", ProfileKind::Flag},
    {"VIBRATE", ProfileKind::Flag},  {"GAMEINVITE", ProfileKind::Flag},
    {"SPEED", ProfileKind::Number},
};

// The key that the peak follows.
inline constexpr std::string_view kCoinKey = "COIN";
inline constexpr std::string_view kPeakCoinKey = "PEAKCOIN";

// The kind of a key; nullptr for a key that is not part of the profile.
inline const ProfileKey* FindProfileKey(std::string_view name) {
    for (const ProfileKey& k : kProfileKeys) {
        if (k.name == name)
            return &k;
    }
    return nullptr;
}

}  // namespace fs::protocol
