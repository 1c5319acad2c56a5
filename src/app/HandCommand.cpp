/*
 * Turns card codes into hands and runs commands that print one line per hand. Every token goes
 * through HandReader, which uses ParseCardToken and refuses duplicates, whether the cards come
 * from arguments or from a line of input. RunHandCommand chooses between the two sources, applies
 * the optional check after parsing, and calls the printer only for a hand that passed both. Errors
 * travel up as a false result with a message, and become exit status 2 at the command level.
 */
#include "app/HandCommand.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>

#include "app/CliSupport.h"
#include "rules/CardCode.h"
#include "rules/CardContent.h"

namespace fs {

namespace {

// Index of a record in the pack, clubs first and each suit from the two up.
std::size_t PackIndex(const Card* card) {
    // Defined only for a pointer into the pack's own array, which is what ParseCardToken returns.
    // "1-2" gives 13.
    return static_cast<std::size_t>(card - CardContent::Pack().data());
}

// Fills one hand and remembers which cards it has taken. Cards added before a refusal stay in the
// list, so a hand must not be used after Add returns false.
class HandReader {
  public:
    explicit HandReader(CardList& hand) : m_hand(hand) { m_hand.clear(); }

    bool Add(std::string_view token, std::string& error) {
        const Card* card = ParseCardToken(token);
        if (!card) {
            error = "bad card '" + std::string(token) +
                    "' (a card is SUIT-RANK: suit 0-3, a hyphen, rank 2-14)";
            return false;
        }
        std::size_t index = PackIndex(card);
        if (m_seen.test(index)) {
            error = "card '" + std::string(token) + "' given twice";
            return false;
        }
        m_seen.set(index);
        m_hand.push_back(card);
        return true;
    }

  private:
    CardList& m_hand;
    std::bitset<52> m_seen;
};

void Flush(std::string& buffer, std::FILE* out) {
    std::fwrite(buffer.data(), 1, buffer.size(), out);
    buffer.clear();
}

int RunLines(HandPrinter print, HandCheck check, std::FILE* in, std::FILE* out) {
    char* raw = nullptr;
    std::size_t capacity = 0;
    std::string buffer;
    // Output is written once 65536 bytes have gathered; reserving twice that leaves room for the
    // line that crosses the mark without a reallocation.
    buffer.reserve(1 << 17);
    CardList hand;
    hand.reserve(52);
    std::string error;
    int status = 0;
    long lineNumber = 0;
    for (;;) {
        // getline allocates the buffer and grows it as needed, reusing it for each line, so a
        // single free after the loop is enough.
        ssize_t length = getline(&raw, &capacity, in);
        if (length < 0)
            break;
        ++lineNumber;
        std::string_view line(raw, static_cast<std::size_t>(length));
        if (line.ends_with('\n'))
            line.remove_suffix(1);
        // A blank line parses as an empty hand and is passed to the check and the printer like any
        // other.
        if (!ParseHandLine(line, hand, error) || (check && !check(hand, error))) {
            // The earlier hands are pushed out before the error is printed, so they are not held
            // back behind it.
            Flush(buffer, out);
            std::fflush(out);
            PrintError("line " + std::to_string(lineNumber) + ": " + error);
            status = 2;
            break;
        }
        print(hand, buffer);
        buffer.push_back('\n');
        if (buffer.size() >= (1 << 16))
            Flush(buffer, out);
    }
    std::free(raw);
    Flush(buffer, out);
    std::fflush(out);
    return status;
}

}  // namespace

const Card* ParseCardToken(std::string_view token) {
    // The length leaves one or two digits for the rank, so the sum below cannot overflow.
    if (token.size() < 3 || token.size() > 4 || token[1] != '-')
        return nullptr;
    if (token[0] < '0' || token[0] > '3')
        return nullptr;
    int suit = token[0] - '0';
    std::string_view digits = token.substr(2);
    // Keeps one spelling per card: "2-05" is refused, "2-5" is taken.
    if (digits.front() == '0')
        return nullptr;
    int rank = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return nullptr;
        rank = rank * 10 + (c - '0');
    }
    if (rank < 2 || rank > 14)
        return nullptr;
    // Each suit takes 13 places starting at the two: "2-11" is 2 * 13 + 11 - 2 = 35.
    return &CardContent::Pack()[static_cast<std::size_t>(suit * 13 + rank - 2)];
}

bool ParseHand(const std::vector<std::string>& tokens, CardList& hand, std::string& error) {
    HandReader reader(hand);
    for (const std::string& token : tokens) {
        if (!reader.Add(token, error))
            return false;
    }
    return true;
}

bool ParseHandLine(std::string_view line, CardList& hand, std::string& error) {
    // RunLines has already cut the "\n", so a line that ended in "\r\n" still carries the "\r"
    // here.
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    HandReader reader(hand);
    std::size_t pos = 0;
    while (pos < line.size()) {
        if (line[pos] == ' ' || line[pos] == '\t') {
            ++pos;
            continue;
        }
        std::size_t end = line.find_first_of(" \t", pos);
        if (end == std::string_view::npos)
            end = line.size();
        if (!reader.Add(line.substr(pos, end - pos), error))
            return false;
        pos = end;
    }
    return true;
}

void AppendPlayOrder(const CardList& order, std::string& line) {
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The separator goes in front of a card, so indexes 3, 6 and 9 open a new set: 13 cards
        // come out as 3, 3, 3 and 4.
        if (i > 0)
            line += (i == 3 || i == 6 || i == 9) ? " | " : " ";
        line += CardToCode(*order[i]);
    }
}

int RunHandCommand(const std::vector<std::string>& cards, HandPrinter print, std::FILE* in,
                   std::FILE* out, HandCheck check) {
    bool fromInput = std::find(cards.begin(), cards.end(), "-") != cards.end();
    // Also refuses "-" given twice.
    if (fromInput && cards.size() > 1) {
        PrintError("'-' (read the hands from standard input) must be the only card argument");
        return 2;
    }
    if (fromInput)
        return RunLines(print, check, in, out);
    CardList hand;
    std::string error;
    if (!ParseHand(cards, hand, error) || (check && !check(hand, error))) {
        PrintError(error);
        return 2;
    }
    std::string line;
    print(hand, line);
    line.push_back('\n');
    Flush(line, out);
    std::fflush(out);
    return 0;
}

int RunHandSubcommand(int argc, char** argv, const char* summary, const char* name,
                      const char* cardsHelp, HandPrinter print) {
    CLI::App app(summary, name);
    CommonOptions common;
    common.AddTo(app);
    std::vector<std::string> cards;
    app.add_option("CARD", cards, cardsHelp)->required();
    // A negative result means carry on; zero or more is the exit status to return now.
    if (int rc = ParseArguments(app, argc, argv); rc >= 0)
        return rc;
    common.Apply();
    LogSetup logs;
    logs.ForCommand(common.log);
    return RunHandCommand(cards, print, stdin, stdout);
}

}  // namespace fs
