/*
 * Orders and pages lobby rooms without copying an entry: the work is done on indices into the
 * caller's candidates. ChooseRoomList splits the indices into joinable and other rooms, has
 * AppendByTurns interleave each group by owner, and cuts the page from the joined order. Nothing
 * is kept between calls, so an offset continues an earlier page exactly only while the candidates
 * are unchanged.
 */
#include "protocol/RoomListing.h"

#include <algorithm>
#include <map>

namespace fs::protocol {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Joinable(const RoomListEntry& e) {
    return e.open && e.players < e.maxPlayers;
}

// The candidates of one group in the order of turns among their owners.
void AppendByTurns(const std::vector<ListCandidate>& candidates,
                   const std::vector<std::size_t>& group, std::vector<std::size_t>& order) {
    std::map<std::string_view, std::vector<std::size_t>> byOwner;
    for (std::size_t i : group)
        byOwner[candidates[i].owner].push_back(i);
    std::vector<std::vector<std::size_t>*> owners;
    std::size_t longest = 0;
    for (auto& [owner, rooms] : byOwner) {
        std::sort(rooms.begin(), rooms.end(), [&](std::size_t a, std::size_t b) {
            return candidates[a].entry->name < candidates[b].entry->name;
        });
        // The pointers lead into the map's own values, which stay in place because the map is not
        // changed after this.
        owners.push_back(&rooms);
        longest = std::max(longest, rooms.size());
    }
    std::sort(owners.begin(), owners.end(), [&](const auto* a, const auto* b) {
        return candidates[a->front()].entry->name < candidates[b->front()].entry->name;
    });
    // With owner X holding rooms a and d and owner Y holding b, turn 0 appends a, b and turn 1
    // appends d; an owner whose rooms have run out is passed over.
    for (std::size_t turn = 0; turn < longest; ++turn) {
        for (const auto* rooms : owners) {
            if (turn < rooms->size())
                order.push_back((*rooms)[turn]);
        }
    }
}

}  // namespace

bool NameHolds(std::string_view name, std::string_view search) {
    if (search.empty())
        return true;
    if (search.size() > name.size())
        return false;
    for (std::size_t at = 0; at + search.size() <= name.size(); ++at) {
        std::size_t k = 0;
        while (k < search.size() && Lower(name[at + k]) == Lower(search[k]))
            ++k;
        if (k == search.size())
            return true;
    }
    return false;
}

ListPage ChooseRoomList(const std::vector<ListCandidate>& candidates, std::size_t offset,
                        std::size_t maxRooms, std::size_t baseBytes, std::size_t maxBytes) {
    std::vector<std::size_t> joinable, others;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        (Joinable(*candidates[i].entry) ? joinable : others).push_back(i);
    std::vector<std::size_t> order;
    order.reserve(candidates.size());
    AppendByTurns(candidates, joinable, order);
    AppendByTurns(candidates, others, order);

    ListPage page;
    std::size_t bytes = baseBytes;
    // An offset past the end is cut to the end, giving an empty page with `more` false.
    for (std::size_t k = std::min(offset, order.size()); k < order.size(); ++k) {
        const ListCandidate& c = candidates[order[k]];
        // Stopping here, rather than trying smaller rooms further on, keeps the page one unbroken
        // stretch of the order, which paging by offset relies on. With baseBytes 20, maxBytes 100
        // and entries of 50 and 40 bytes, the first brings the total to 70 and the second would
        // make 110, so it starts the next page.
        if (page.rooms.size() >= maxRooms || bytes + c.bytes > maxBytes) {
            page.more = true;
            break;
        }
        bytes += c.bytes;
        page.rooms.push_back(order[k]);
    }
    return page;
}

}  // namespace fs::protocol
