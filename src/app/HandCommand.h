#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "rules/Card.h"

namespace fs {

// The pack's record named by a strict card text code: one suit digit 0-3, "-", a rank 2-14 in
// decimals without sign, spaces or leading zeros. nullptr for anything else.
const Card* ParseCardToken(std::string_view token);

// Reads a hand from card tokens into `hand` (cleared first). On a bad token or a card given
// twice returns false and sets `error` to a message naming the token.
bool ParseHand(const std::vector<std::string>& tokens, CardList& hand, std::string& error);
// The same for one line of text, tokens separated by spaces or tabs (a trailing "\r" ignored).
bool ParseHandLine(std::string_view line, CardList& hand, std::string& error);

// Appends a command's one output line for a hand (without the line end).
using HandPrinter = void (*)(const CardList& hand, std::string& line);
// Refuses a hand the command cannot take: returns false and sets `error`.
using HandCheck = bool (*)(const CardList& hand, std::string& error);

// Appends a play order as codes, " | " between the sets of cards 1-3, 4-6, 7-9 and the rest.
void AppendPlayOrder(const CardList& order, std::string& line);

// The run of a hand command once its options are parsed: the hand of `cards`, or, when `cards`
// is the single token "-", one hand per line of `in`, printing one line to `out` per hand. Bad
// input, or a hand `check` refuses, prints one "error: ..." line to stderr (with "-", naming the
// line; the lines before it are printed) and returns 2; otherwise returns 0.
int RunHandCommand(const std::vector<std::string>& cards, HandPrinter print, std::FILE* in,
                   std::FILE* out, HandCheck check = nullptr);

// A whole hand sub-command: its options (the CARD arguments, --data-dir, --log) described by
// `summary`, `name` and `cardsHelp`, then RunHandCommand on stdin and stdout.
int RunHandSubcommand(int argc, char** argv, const char* summary, const char* name,
                      const char* cardsHelp, HandPrinter print);

}  // namespace fs
