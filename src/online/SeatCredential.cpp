/*
 * Turns a seat credential into text and back, and checks whether an id can serve as a file name.
 * Writing puts a fixed head line before one name=value line for each field; reading demands that
 * head, collects the lines by name, then picks out the four fields and checks them. Both sides
 * spell out the head and the field names, so a change to one must be made in the other.
 */
#include "online/SeatCredential.h"

#include <map>

namespace fs {

namespace {

// A line break inside a value would let the rest of it be read back as another field.
bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool IsKey(std::string_view key) {
    if (key.size() != 64)
        return false;
    for (char c : key) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> WriteSeatCredential(const SeatCredential& c) {
    for (std::string_view field : {std::string_view(c.server), std::string_view(c.room),
                                   std::string_view(c.seatKey), std::string_view(c.matchId)}) {
        if (HasLineBreak(field))
            return std::nullopt;
    }
    return "foursets seat 1\nserver=" + c.server + "\nroom=" + c.room + "\nkey=" + c.seatKey +
           "\nmatch=" + c.matchId + "\n";
}

std::optional<SeatCredential> ReadSeatCredential(std::string_view text) {
    constexpr std::string_view kHead = "foursets seat 1\n";
    if (text.substr(0, kHead.size()) != kHead)
        return std::nullopt;
    text.remove_prefix(kHead.size());
    std::map<std::string, std::string, std::less<>> fields;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;  // cut short
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // The first '=' ends the name, so a value may hold more of them: "room=a=b" gives room the
        // value "a=b".
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        fields[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
    }
    SeatCredential c;
    for (auto [name, into] : {std::pair{"server", &c.server}, std::pair{"room", &c.room},
                              std::pair{"key", &c.seatKey}, std::pair{"match", &c.matchId}}) {
        auto it = fields.find(std::string_view(name));
        if (it == fields.end())
            return std::nullopt;
        *into = it->second;
    }
    // The match id may be empty, but its line must be there.
    if (c.server.empty() || c.room.empty() || !IsKey(c.seatKey))
        return std::nullopt;
    return c;
}

// Refusing '.' and '/' keeps the id from naming another directory.
bool SafeRecordName(std::string_view id) {
    if (id.empty() || id.size() > 64)
        return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-'))
            return false;
    }
    return true;
}

}  // namespace fs
