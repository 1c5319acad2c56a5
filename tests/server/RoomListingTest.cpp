// The order and pages of room lists: rooms one can join first, every creator in turn.
#include <gtest/gtest.h>

#include <set>

#include "protocol/RoomListing.h"

namespace fs::protocol {
namespace {

struct Rooms {
    std::vector<RoomListEntry> entries;
    std::vector<std::string> owners;
    void Add(std::string name, std::string owner, bool joinable = true) {
        RoomListEntry e;
        e.name = std::move(name);
        e.players = joinable ? 1 : 4;
        e.maxPlayers = 4;
        entries.push_back(std::move(e));
        owners.push_back(std::move(owner));
    }
    std::vector<ListCandidate> Candidates() const {
        std::vector<ListCandidate> out;
        for (std::size_t i = 0; i < entries.size(); ++i)
            out.push_back({&entries[i], owners[i], 100});
        return out;
    }
    std::vector<std::string> Names(const ListPage& page) const {
        std::vector<std::string> out;
        for (std::size_t i : page.rooms)
            out.push_back(entries[i].name);
        return out;
    }
};

TEST(RoomListing, AFewCreatorsCannotCrowdOutTheRealTable) {
    // 128 full rooms from 8 addresses, named to sort first, and one real table.
    Rooms rooms;
    for (int a = 0; a < 8; ++a) {
        for (int k = 0; k < 16; ++k) {
            rooms.Add("!" + std::to_string(a) + "-" + std::to_string(100 + k),
                      "10.0.0." + std::to_string(a), k % 2 == 0);
        }
    }
    rooms.Add("table#123#", "192.168.1.7");
    const auto candidates = rooms.Candidates();
    // A page of 9 rooms: each address's first joinable room, the real table among them.
    ListPage page = ChooseRoomList(candidates, 0, 9, 0, 1 << 20);
    const auto names = rooms.Names(page);
    EXPECT_TRUE(page.more);
    ASSERT_EQ(names.size(), 9u);
    EXPECT_NE(std::find(names.begin(), names.end(), "table#123#"), names.end());
    std::set<std::string_view> owners;
    for (std::size_t i : page.rooms)
        owners.insert(rooms.owners[i]);
    EXPECT_EQ(owners.size(), 9u) << "one room of every address before a second of any";
    // The bytes cut a page as the count does.
    EXPECT_EQ(ChooseRoomList(candidates, 0, 500, 50, 50 + 9 * 100).rooms, page.rooms);
}

TEST(RoomListing, JoinableRoomsComeFirstAndPagesCoverEveryRoomOnce) {
    Rooms rooms;
    rooms.Add("a-full", "x", false);
    rooms.Add("b-full", "y", false);
    rooms.Add("c", "x");
    rooms.Add("d", "x");
    rooms.Add("e", "y");
    const auto candidates = rooms.Candidates();
    const ListPage all = ChooseRoomList(candidates, 0, 100, 0, 1 << 20);
    EXPECT_FALSE(all.more);
    EXPECT_EQ(rooms.Names(all), (std::vector<std::string>{"c", "e", "d", "a-full", "b-full"}));
    // Pages of two, asked with the offset grown by what came, give the same order.
    std::vector<std::string> paged;
    for (std::size_t offset = 0;; offset += 2) {
        const ListPage page = ChooseRoomList(candidates, offset, 2, 0, 1 << 20);
        for (const std::string& n : rooms.Names(page))
            paged.push_back(n);
        if (!page.more)
            break;
    }
    EXPECT_EQ(paged, rooms.Names(all));
    EXPECT_TRUE(ChooseRoomList(candidates, 99, 2, 0, 1 << 20).rooms.empty());
}

TEST(RoomListing, SearchHoldsPartsOfNamesIgnoringCase) {
    struct Case {
        const char* name;
        const char* search;
        bool holds;
    } cases[] = {{"Friends#0123#", "FRIEND", true}, {"room#12#", "", true},
                 {"room#12#", "oom#1", true},       {"table", "tables", false},
                 {"table", "bl e", false},          {"Ünï", "ünï", false}};
    for (const Case& c : cases)
        EXPECT_EQ(NameHolds(c.name, c.search), c.holds) << c.name << " / " << c.search;
}

}  // namespace
}  // namespace fs::protocol
