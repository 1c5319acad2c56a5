/*
 * Pure helpers for online rooms: seat arithmetic, room names, fee parsing, and the texts shown
 * when joining or connecting fails. A room travels under its full name, such as "room#123#", while
 * players see and type "room"; RoomByShownName leads from the typed name back to one listed room.
 * Nothing here keeps state, so the results depend only on the arguments and, for a new name, on
 * the generator passed in.
 */
#include "online/RoomRules.h"

#include <charconv>

#include "platform/engine/Random.h"

namespace fs {

// Counts how many places a sits after b in play order and steps that far from Local. In C++ the
// remainder of a negative number is not positive, hence the added kSeats: with four seats, a = 0
// and b = 3 give -3, then 1, the seat right after Local.
Seat RelativeSeat(int a, int b) {
    constexpr int kSeats = static_cast<int>(kSeatCount);
    return PlayAfter(Seat::Local, static_cast<std::size_t>(((a - b) % kSeats + kSeats) % kSeats));
}

std::string RandomRoomName(Random& random) {
    return "room#" + std::to_string(random.Range(0, 999999999)) + "#";
}

// Strips a trailing "#digits#": for "room#123#", `at` moves from 8 back to 5, name[4] is '#', and
// "room" remains. The digits may be missing, so "a##" gives "a", but "#12#" comes back whole
// because nothing would be left of it.
std::string ShownRoomName(const std::string& name) {
    if (name.size() < 3 || name.back() != '#')
        return name;
    std::size_t at = name.size() - 1;
    while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9')
        --at;
    // `at` is the first digit of the suffix; a '#' must stand before it, and a name before that.
    if (at < 2 || name[at - 1] != '#')
        return name;
    return name.substr(0, at - 1);
}

// An exact full name wins at once, even if that room is closed or full. Otherwise a sole match on
// the shown name is taken, then a sole match that still has space. The returned pointer refers
// into `rooms`, so the list must outlive the result.
NamedRoom RoomByShownName(const std::vector<RoomListEntry>& rooms, const std::string& name) {
    std::vector<const RoomListEntry*> shown, open;
    for (const RoomListEntry& room : rooms) {
        if (room.name == name)
            return {&room, ""};
        if (ShownRoomName(room.name) != name)
            continue;
        shown.push_back(&room);
        if (room.open && room.players < room.maxPlayers)
            open.push_back(&room);
    }
    if (shown.size() == 1)
        return {shown.front(), ""};
    if (open.size() == 1)
        return {open.front(), ""};
    if (shown.empty())
        return {nullptr, JoinFailureText(JoinFailure::NotFound)};
    // Reached with several matches of which none or at least two can be entered. Full rooms are
    // marked closed too: " room#1# (2 of 4), room#2# (4 of 4, closed)".
    std::string message = std::to_string(shown.size()) + " rooms are named \"" + name + "\":";
    for (const RoomListEntry* room : shown) {
        message += (room == shown.front() ? " " : ", ") + room->name + " (" +
                   std::to_string(room->players) + " of " + std::to_string(room->maxPlayers) +
                   (room->open && room->players < room->maxPlayers ? ")" : ", closed)");
    }
    return {nullptr, message + "; give the full name of one."};
}

bool JoinableByRandomMatch(const RoomListEntry& room) {
    if (!room.open || room.hasPassword || room.players >= room.maxPlayers)
        return false;
    auto code = room.props.find("C0");
    auto fee = room.props.find("FEE");
    if (code == room.props.end() || fee == room.props.end())
        return false;
    // get_if yields null when a property holds another type, so a fee stored as a number does not
    // qualify.
    const auto* c = std::get_if<std::string>(&code->second);
    const auto* f = std::get_if<std::string>(&fee->second);
    return c && f && *c == "ONLINE" && ParseFee(*f) == 1500;
}

std::optional<int> ParseFee(const std::string& text) {
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    // Checked by hand because from_chars would accept a leading minus sign.
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
    }
    // Ten digits reach at most 9999999999, which fits long long; the cap of 1000000000 then keeps
    // the cast to int in range.
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > 1000000000)
        return std::nullopt;
    return static_cast<int>(value);
}

std::string JoinFailureText(JoinFailure reason) {
    switch (reason) {
        case JoinFailure::NameTaken:
            return "A room with that name exists already.";
        case JoinFailure::Full:
            return "The room is full.";
        case JoinFailure::Closed:
            return "The room is closed: its match has begun.";
        case JoinFailure::NotFound:
            return "There is no room with that name.";
        case JoinFailure::WrongPassword:
            return "Wrong password.";
        case JoinFailure::ServerFull:
            return "The server is full; try again later.";
        case JoinFailure::AlreadyInRoom:
            return "You are in a room already.";
        case JoinFailure::Invalid:
            return "The room name or its settings are not valid.";
    }
    // Serves a value outside the listed reasons.
    return "The room could not be entered.";
}

std::string DisconnectText(DisconnectCause cause, const std::string& detail) {
    switch (cause) {
        case DisconnectCause::ConnectFailed:
            // Causes are told apart by fragments of `detail`, so rewording that text where it is
            // produced changes the message chosen here.
            if (detail.find("TLS handshake") != std::string::npos)
                return "The game server's certificate could not be verified.";
            if (detail.find("its address is wss://") != std::string::npos)
                return "The game server hung up; if it speaks TLS, its address is wss://.";
            return "The game server cannot be reached.";
        case DisconnectCause::Refused:
            if (detail == "app_mismatch" || detail == "protocol_mismatch")
                return "The game server refused this version of the game.";
            return "The game server closed the connection (" + detail + ").";
        case DisconnectCause::ServerShutdown:
            return "The game server is shutting down.";
        case DisconnectCause::ConnectionLost:
        case DisconnectCause::ClientRequest:
            break;
    }
    return "The connection to the game server was lost.";
}

// The text promises that nothing was charged, so it fits only before the fee is taken.
std::string FeeDiffersText(int roomFee, int agreedFee) {
    return "This room's entrance fee is " + std::to_string(roomFee) + ", not the " +
           std::to_string(agreedFee) + " you agreed to; nothing was charged.";
}

std::string NotEnoughCoinsText(int fee) {
    return "Not enough coins: this room's entrance fee is " + std::to_string(fee) + ".";
}

}  // namespace fs
