#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Types.h"

namespace fs::protocol {

// One room a room list may show: its entry, the address of the connection that created it,
// and the bytes its entry takes in an encoded room list (its comma included).
struct ListCandidate {
    const RoomListEntry* entry = nullptr;
    std::string_view owner;
    std::size_t bytes = 0;
};

// Which rooms one room-list answer holds, as indices into the candidates, and whether more
// follow them.
struct ListPage {
    std::vector<std::size_t> rooms;
    bool more = false;
};

// Whether a room name holds `search`, ignoring the case of ASCII letters; every name holds
// the empty search.
bool NameHolds(std::string_view name, std::string_view search);

// The order of a room list and one page of it, so that no few creators can crowd out the rest.
// Rooms one can join (open, with a free seat) come before the others. Within each of these two
// groups the creators' addresses take turns: the first room of every address, then the second
// of every address, and so on; an address's rooms go in name order, and within one turn the
// addresses go in the order of their first room's name. The page passes over the first `offset`
// rooms of that order and takes the rooms that follow, at most `maxRooms`, ending before the
// first that would take the encoded answer (`baseBytes` without rooms) past `maxBytes`. The
// order depends only on the candidates, so a client pages by asking again with the offset
// grown by the rooms it got. A pure function over the entries: any directory of rooms (one
// server's or a shared one) lists through it.
ListPage ChooseRoomList(const std::vector<ListCandidate>& candidates, std::size_t offset,
                        std::size_t maxRooms, std::size_t baseBytes, std::size_t maxBytes);

}  // namespace fs::protocol
