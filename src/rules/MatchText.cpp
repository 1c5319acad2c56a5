// The text form of a match: one item a line, cards as their text codes.
//
//     phase play
//     leader top
//     turn 1
//     tricks 0
//     points 1 35 60 100 25          (a closed hand: local, right, top, left)
//     seat local ready hand 0-2 1-7 ... table 3-4 2-4 1-4 pile ...
//
// A state dealt with face-down cards (MatchState::DealSeen) has a "facedown" line; a card of a
// hand that this device does not see is written "??".
// One "seat" line for each seat, in play order; a "points" line for each closed hand, numbered
// from 1. The totals and this hand's points follow from these.
#include <array>
#include <charconv>
#include <sstream>
#include <vector>

#include "rules/CardCode.h"
#include "rules/CardContent.h"
#include "rules/MatchState.h"

namespace fs {

namespace {

constexpr std::string_view kFaceDownCode = "??";
// Both directions go through the number of a MatchPhase: ToText indexes this list with it, and
// FromText casts the found index back. The names must therefore stand in the order of the enum's
// values.
constexpr std::array<std::string_view, 6> kPhaseNames{"deal",  "arrange",  "play",
                                                      "trick", "handover", "over"};

// The words are views into the caller's text, so they may be used only while that text lives. A
// run of separators gives no empty word, and counting '\r' as one lets lines that end in "\r\n"
// read the same.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
            ++j;
        if (j > i)
            out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// The whole word has to be a decimal int. For "12x" the parse stops before the x, so the end
// pointer falls short and the result is nullopt, as it is for a value that overflows. A minus sign
// is accepted, so callers check the range themselves.
std::optional<int> Number(std::string_view s) {
    int v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

// Returns the pack's own card with the same face, since the rows keep pointers and the decoded
// face is gone once this returns. nullptr means the code cannot be read or its face is not in the
// pack.
const Card* PackCard(std::string_view code) {
    std::optional<Card> face = CodeToCard(code);
    if (!face || !IsPackFace(*face))
        return nullptr;
    for (const Card& c : CardContent::Pack()) {
        if (c.SameFace(*face))
            return &c;
    }
    return nullptr;
}

// The space goes before the key and before each card, so an empty row is just its name, which
// FromText reads as a row with no cards.
template <std::size_t N>
void Append(std::string& out, std::string_view key, const CardRow<N>& row) {
    out += ' ';
    out += key;
    for (const Card* c : row.view()) {
        out += ' ';
        out += c ? CardToCode(*c) : std::string(kFaceDownCode);
    }
}

}  // namespace

std::string MatchState::ToText() const {
    std::string out;
    out += "phase ";
    out += kPhaseNames[static_cast<size_t>(m_phase)];
    out += "\nleader ";
    out += SeatName(m_leader);
    out += "\nturn " + std::to_string(m_turn);
    out += "\ntricks " + std::to_string(m_tricks) + "\n";
    if (m_faceDown)
        out += "facedown\n";
    // Hands are stored from 0 but written from 1, so h = 0 gives "points 1"; only closed hands are
    // written.
    for (int h = 0; h < m_handsPlayed; ++h) {
        out += "points " + std::to_string(h + 1);
        for (int p : m_handPoints[static_cast<size_t>(h)])
            out += " " + std::to_string(p);
        out += "\n";
    }
    for (Seat seat : kPlayOrder) {
        const SeatCards& s = m_seats[Index(seat)];
        out += "seat ";
        out += SeatName(seat);
        out += s.ready ? " ready" : " waiting";
        Append(out, "hand", s.hand);
        Append(out, "table", s.table);
        Append(out, "pile", s.pile);
        out += "\n";
    }
    return out;
}

// Fills a local state line by line and gives it out only if every check passes; the first failure
// ends the reading with its message. Lines may come in any order, except that the points lines
// must follow one another by number.
Result<MatchState> MatchState::FromText(std::string_view text) {
    using R = Result<MatchState>;
    MatchState m;
    std::array<bool, kSeatCount> seatSeen{};
    bool phaseSeen = false, leaderSeen = false, turnSeen = false, tricksSeen = false;
    int lineNo = 0;
    size_t pos = 0;
    // With <= a text that ends in a newline gets one more round on an empty line, which is
    // skipped. For "a\n" pos goes 0, 2, 3 and then stops; a last line without a newline is still
    // read.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        const std::vector<std::string_view> w = Words(line);
        if (w.empty())
            continue;
        const std::string at = "line " + std::to_string(lineNo) + ": ";
        const std::string_view key = w[0];
        // This count check is what lets the branches below read w[1] unchecked.
        if (key == "phase" || key == "leader" || key == "turn" || key == "tricks") {
            if (w.size() != 2)
                return R::Fail(at + "\"" + std::string(key) + "\" takes one value");
        }
        if (key == "phase") {
            size_t i = 0;
            while (i < kPhaseNames.size() && kPhaseNames[i] != w[1])
                ++i;
            if (i == kPhaseNames.size() || phaseSeen)
                return R::Fail(at + "unknown or repeated phase");
            m.m_phase = static_cast<MatchPhase>(i);
            phaseSeen = true;
        } else if (key == "leader") {
            std::optional<Seat> seat = SeatNamed(w[1]);
            if (!seat || leaderSeen)
                return R::Fail(at + "unknown or repeated leader");
            m.m_leader = *seat;
            leaderSeen = true;
        } else if (key == "turn" || key == "tricks") {
            std::optional<int> n = Number(w[1]);
            bool& seen = key == "turn" ? turnSeen : tricksSeen;
            if (!n || *n < 0 || *n > 4 || seen)
                return R::Fail(at + "a count from 0 to 4 expected once");
            (key == "turn" ? m.m_turn : m.m_tricks) = static_cast<std::uint8_t>(*n);
            seen = true;
        } else if (key == "facedown" && w.size() == 1) {
            m.m_faceDown = true;
        } else if (key == "points") {
            // Six words are the key, the hand's number and four points. The number must be the
            // next one due, which refuses gaps and repeats, and the kMaxHands limit is checked
            // before m_handsPlayed is used as an index below.
            std::optional<int> k = w.size() == 6 ? Number(w[1]) : std::nullopt;
            if (!k || *k != m.m_handsPlayed + 1 || *k > kMaxHands)
                return R::Fail(at + "hand " + std::to_string(m.m_handsPlayed + 1) +
                               " and four points expected");
            for (size_t i = 0; i < kSeatCount; ++i) {
                std::optional<int> p = Number(w[2 + i]);
                if (!p || *p < 0 || *p > kPointsPerHand)
                    return R::Fail(at + "points from 0 to 220 expected");
                m.m_handPoints[m.m_handsPlayed][i] = *p;
                // The totals have no line of their own and are summed here: 35 in hand 1 and 10 in
                // hand 2 add 45 for the seat.
                m.m_totals[i] += *p;
            }
            ++m.m_handsPlayed;
        } else if (key == "seat") {
            // At least three words are asked for so that the ready word, w[2], can be read below.
            std::optional<Seat> seat = w.size() >= 3 ? SeatNamed(w[1]) : std::nullopt;
            if (!seat || seatSeen[Index(*seat)])
                return R::Fail(at + "unknown or repeated seat");
            seatSeen[Index(*seat)] = true;
            SeatCards& s = m.m_seats[Index(*seat)];
            if (w[2] != "ready" && w[2] != "waiting")
                return R::Fail(at + "\"ready\" or \"waiting\" expected");
            s.ready = w[2] == "ready";
            // hand ... table ... pile ...
            constexpr std::array<std::string_view, 3> kRows{"hand", "table", "pile"};
            // One index walks all three rows, so their order is fixed and each name is needed even
            // when its row is empty. In "seat local ready hand 0-2 table pile" it meets hand at 3,
            // the card at 4, table at 5 and pile at 6, and ends at 7, the word count.
            size_t i = 3;
            for (std::string_view row : kRows) {
                if (i >= w.size() || w[i] != row)
                    return R::Fail(at + "\"" + std::string(row) + "\" expected");
                ++i;
                for (; i < w.size() && w[i] != "table" && w[i] != "pile"; ++i) {
                    const bool faceDown = row == "hand" && w[i] == kFaceDownCode;
                    const Card* c = faceDown ? nullptr : PackCard(w[i]);
                    m.m_faceDown = m.m_faceDown || faceDown;
                    if (!c && !faceDown)
                        return R::Fail(at + "\"" + std::string(w[i]) + "\" is no card of the pack");
                    // The three rows need not share one type, so the conditionals pick out the
                    // capacity and the size rather than the row itself.
                    const size_t room = row == "hand"    ? s.hand.cards.size()
                                        : row == "table" ? s.table.cards.size()
                                                         : s.pile.cards.size();
                    std::uint8_t& size = row == "hand"    ? s.hand.size
                                         : row == "table" ? s.table.size
                                                          : s.pile.size;
                    // Tested before the push, so that a full row ends in an error message and not
                    // in a write past its array.
                    if (size == room)
                        return R::Fail(at + "too many cards in the " + std::string(row));
                    if (row == "hand")
                        s.hand.push(c);
                    else if (row == "table")
                        s.table.push(c);
                    else
                        s.pile.push(c);
                }
            }
            // A "table" or "pile" word after the pile has begun stops the card loop early and
            // leaves words over, which are caught here.
            if (i != w.size())
                return R::Fail(at + "nothing may follow the pile");
        } else {
            return R::Fail(at + "unknown item \"" + std::string(key) + "\"");
        }
    }
    // Without these flags a missing line would pass unnoticed, with the field left at its default.
    if (!phaseSeen || !leaderSeen || !turnSeen || !tricksSeen)
        return R::Fail("the phase, leader, turn and tricks lines are all needed");
    for (bool seen : seatSeen) {
        if (!seen)
            return R::Fail("a line for each of the four seats is needed");
    }
    // The checks above take the lines one at a time; the state as a whole is judged by Fault,
    // where an empty text means it is accepted.
    if (std::string fault = m.Fault(); !fault.empty())
        return R::Fail("not a table of this game: " + fault);
    return m;
}

}  // namespace fs
