/*
 * Turns a filter text into an expression tree and evaluates that tree against a room's properties.
 * Parse runs the Lexer over the whole text first, then hands the finished token list to the
 * Parser, whose Expr, Term and Factor call each other to build the nodes. Either stage can stop
 * with an error message, and then no filter is returned. Matches walks the tree with Eval, which
 * works in three truth values, and only a result of True at the root counts as a match.
 */
#include "protocol/LobbyFilter.h"

#include <cctype>
#include <charconv>
#include <optional>

namespace fs::protocol {

namespace {

enum class Tok { Name, Text, Number, Op, LParen, RParen, And, Or, Not, End };

// Only the fields that belong to the kind are filled: text for Name and Text, number for Number,
// op for Op. The position is a zero-based byte offset into the filter, used in error messages.
struct Token {
    Tok kind = Tok::End;
    std::string text;
    std::int64_t number = 0;
    LobbyFilter::Op op = LobbyFilter::Op::Eq;
    std::size_t pos = 0;
};

// The cast matters because the character functions are undefined for negative values, which a
// plain char can hold for bytes above 0x7F.
bool IsNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Only the first argument is folded, so the second must already be in upper case.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    }
    return true;
}

// Splits the text into tokens; the first error found ends it.
class Lexer {
  public:
    explicit Lexer(std::string_view s) : m_s(s) {}

    bool Run(std::vector<Token>& out, std::string& error) {
        while (true) {
            while (m_i < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[m_i])))
                ++m_i;
            Token t;
            t.pos = m_i;
            if (m_i == m_s.size()) {
                // A default Token has kind End, so a successful run always leaves End as the last
                // token. The Parser relies on this to look ahead without checking bounds.
                out.push_back(t);
                return true;
            }
            char c = m_s[m_i];
            if (IsNameStart(c)) {
                std::size_t start = m_i;
                while (m_i < m_s.size() && IsNameChar(m_s[m_i]))
                    ++m_i;
                std::string_view word = m_s.substr(start, m_i - start);
                // Keywords are recognised only as whole words, so ORDER stays a name, while a
                // property called "and" or "Not" cannot be named in a filter.
                if (EqualsNoCase(word, "AND")) {
                    t.kind = Tok::And;
                } else if (EqualsNoCase(word, "OR")) {
                    t.kind = Tok::Or;
                } else if (EqualsNoCase(word, "NOT")) {
                    t.kind = Tok::Not;
                } else {
                    t.kind = Tok::Name;
                    t.text = std::string(word);
                }
            } else if (c == '\'') {
                t.kind = Tok::Text;
                ++m_i;
                bool closed = false;
                while (m_i < m_s.size()) {
                    if (m_s[m_i] == '\'') {
                        // A doubled quote is tested before the closing one, so 'it''s' yields
                        // it's. In '' the first quote opens and the second closes, giving an empty
                        // text.
                        if (m_i + 1 < m_s.size() && m_s[m_i + 1] == '\'') {
                            t.text.push_back('\'');
                            m_i += 2;
                            continue;
                        }
                        ++m_i;
                        closed = true;
                        break;
                    }
                    t.text.push_back(m_s[m_i++]);
                }
                if (!closed)
                    return Err(error, t.pos, "unterminated text");
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       (c == '-' && m_i + 1 < m_s.size() &&
                        std::isdigit(static_cast<unsigned char>(m_s[m_i + 1])))) {
                std::size_t start = m_i;
                ++m_i;
                while (m_i < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[m_i]))) {
                    ++m_i;
                }
                // Without this test, 12ab would split into the number 12 and the name ab. Here it
                // is refused at the start of the number.
                if (m_i < m_s.size() && IsNameChar(m_s[m_i])) {
                    return Err(error, start, "bad number");
                }
                const char* first = m_s.data() + start;
                const char* last = m_s.data() + m_i;
                // The digits are already known to be well formed, so what can still fail here is
                // the range: 9223372036854775808 does not fit 64 signed bits and is refused
                // instead of wrapping.
                auto r = std::from_chars(first, last, t.number);
                if (r.ec != std::errc() || r.ptr != last)
                    return Err(error, start, "bad number");
                t.kind = Tok::Number;
            } else if (c == '(' || c == ')') {
                t.kind = c == '(' ? Tok::LParen : Tok::RParen;
                ++m_i;
            } else if (c == '=' || c == '<' || c == '>') {
                t.kind = Tok::Op;
                // The zero stands in for a missing next character, so an operator at the very end
                // of the text is read as a single-character one.
                char n = m_i + 1 < m_s.size() ? m_s[m_i + 1] : '\0';
                if (c == '=') {
                    t.op = LobbyFilter::Op::Eq;
                    m_i += 1;
                } else if (c == '<' && n == '>') {
                    t.op = LobbyFilter::Op::Ne;
                    m_i += 2;
                } else if (c == '<' && n == '=') {
                    t.op = LobbyFilter::Op::Le;
                    m_i += 2;
                } else if (c == '>' && n == '=') {
                    t.op = LobbyFilter::Op::Ge;
                    m_i += 2;
                } else {
                    t.op = c == '<' ? LobbyFilter::Op::Lt : LobbyFilter::Op::Gt;
                    m_i += 1;
                }
            } else {
                return Err(error, m_i, std::string("unexpected character '") + c + "'");
            }
            out.push_back(std::move(t));
        }
    }

  private:
    static bool Err(std::string& error, std::size_t pos, const std::string& what) {
        error = what + " at " + std::to_string(pos);
        return false;
    }
    std::string_view m_s;
    std::size_t m_i = 0;
};

// Recursive descent over the tokens.
class Parser {
  public:
    Parser(const std::vector<Token>& tokens, int maxDepth) : m_t(tokens), m_maxDepth(maxDepth) {}

    LobbyFilter::NodePtr Run(std::string& error) {
        auto node = Expr(0);
        // A complete expression may still leave tokens behind: a=1 b=2 parses a=1 and is then
        // refused at 4.
        if (node && Peek().kind != Tok::End) {
            Fail("unexpected text at " + std::to_string(Peek().pos));
            node.reset();
        }
        if (!node)
            error = m_error;
        return node;
    }

  private:
    using NodePtr = LobbyFilter::NodePtr;
    const Token& Peek() const { return m_t[m_i]; }
    // Callers advance only after seeing a kind other than End, so the index never moves past the
    // last token.
    const Token& Next() { return m_t[m_i++]; }
    // Returns nullptr so that a caller can record the message and return an empty node in one
    // statement. The first message is kept.
    std::nullptr_t Fail(std::string what) {
        if (m_error.empty())
            m_error = std::move(what);
        return nullptr;
    }
    static NodePtr Make(auto kind) {
        auto n = std::make_unique<LobbyFilter::Node>();
        n->kind = std::move(kind);
        return n;
    }

    // OR binds loosest because its operands are whole terms: a=1 OR b=2 AND c=3 becomes Or(a=1,
    // And(b=2, c=3)). Repeated ORs group to the left, and each round moves the tree so far into
    // the new node's left side.
    NodePtr Expr(int depth) {
        if (depth > m_maxDepth)
            return Fail("nested too deeply");
        NodePtr left = Term(depth);
        while (left && Peek().kind == Tok::Or) {
            Next();
            NodePtr right = Term(depth);
            if (!right)
                return nullptr;
            left = Make(LobbyFilter::Or{std::move(left), std::move(right)});
        }
        return left;
    }

    // A chain of ANDs or ORs does not raise the depth, though its tree grows one level per
    // operator. The length of the text, not maxDepth, bounds that growth and so the recursion in
    // Eval.
    NodePtr Term(int depth) {
        NodePtr left = Factor(depth);
        while (left && Peek().kind == Tok::And) {
            Next();
            NodePtr right = Factor(depth);
            if (!right)
                return nullptr;
            left = Make(LobbyFilter::And{std::move(left), std::move(right)});
        }
        return left;
    }

    // NOT takes just the next factor, so NOT a=1 AND b=2 negates only a=1. Each NOT and each
    // parenthesis adds one level; with maxDepth 32, 32 nested ones pass and the 33rd is refused,
    // which bounds the parser's recursion.
    NodePtr Factor(int depth) {
        if (depth > m_maxDepth)
            return Fail("nested too deeply");
        const Token& t = Peek();
        if (t.kind == Tok::Not) {
            Next();
            NodePtr operand = Factor(depth + 1);
            if (!operand)
                return nullptr;
            return Make(LobbyFilter::Not{std::move(operand)});
        }
        if (t.kind == Tok::LParen) {
            Next();
            NodePtr inner = Expr(depth + 1);
            if (!inner)
                return nullptr;
            if (Peek().kind != Tok::RParen) {
                return Fail("expected ')' at " + std::to_string(Peek().pos));
            }
            Next();
            return inner;
        }
        if (t.kind == Tok::Name) {
            LobbyFilter::Comparison c;
            c.property = Next().text;
            if (Peek().kind != Tok::Op) {
                return Fail("expected a comparison at " + std::to_string(Peek().pos));
            }
            c.op = Next().op;
            const Token& lit = Peek();
            if (lit.kind == Tok::Text) {
                c.literal = lit.text;
            } else if (lit.kind == Tok::Number) {
                c.literal = lit.number;
            } else {
                // The End token's position is the text's length, so a filter that breaks off still
                // gets a usable position: "a = " is refused at 4.
                return Fail("expected a text or a number at " + std::to_string(lit.pos));
            }
            Next();
            return Make(std::move(c));
        }
        return Fail("expected a property name at " + std::to_string(t.pos));
    }

    const std::vector<Token>& m_t;
    std::size_t m_i = 0;
    int m_maxDepth;
    std::string m_error;
};

enum class Truth { False, True, Unknown };

// Both sides have the same type by the time they get here. Texts compare byte by byte, so case
// matters and '10' sorts before '9'.
template <typename T>
Truth Compare(const T& a, LobbyFilter::Op op, const T& b) {
    bool r = false;
    switch (op) {
        case LobbyFilter::Op::Eq:
            r = a == b;
            break;
        case LobbyFilter::Op::Ne:
            r = a != b;
            break;
        case LobbyFilter::Op::Lt:
            r = a < b;
            break;
        case LobbyFilter::Op::Gt:
            r = a > b;
            break;
        case LobbyFilter::Op::Le:
            r = a <= b;
            break;
        case LobbyFilter::Op::Ge:
            r = a >= b;
            break;
    }
    return r ? Truth::True : Truth::False;
}

// Unknown is kept apart from False so that NOT cannot turn a missing property into a match: for a
// room without map, both map = 'x' and NOT map = 'x' are Unknown.
Truth Eval(const LobbyFilter::Node& node, const Properties& props) {
    return std::visit(
        [&](const auto& k) -> Truth {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, LobbyFilter::Comparison>) {
                auto it = props.find(k.property);
                if (it == props.end())
                    return Truth::Unknown;
                if (const auto* s = std::get_if<std::string>(&it->second)) {
                    const auto* lit = std::get_if<std::string>(&k.literal);
                    return lit ? Compare(*s, k.op, *lit) : Truth::Unknown;
                }
                if (const auto* n = std::get_if<std::int64_t>(&it->second)) {
                    const auto* lit = std::get_if<std::int64_t>(&k.literal);
                    return lit ? Compare(*n, k.op, *lit) : Truth::Unknown;
                }
                // Any other kind of value, such as an array of texts, cannot be compared with a
                // literal.
                return Truth::Unknown;
            } else if constexpr (std::is_same_v<K, LobbyFilter::Not>) {
                Truth t = Eval(*k.operand, props);
                if (t == Truth::Unknown)
                    return t;
                return t == Truth::True ? Truth::False : Truth::True;
            } else if constexpr (std::is_same_v<K, LobbyFilter::And>) {
                Truth a = Eval(*k.left, props);
                // One False settles an AND even when the other side is Unknown, so the right side
                // is skipped here. Unknown with True stays Unknown.
                if (a == Truth::False)
                    return a;
                Truth b = Eval(*k.right, props);
                if (b == Truth::False)
                    return b;
                return (a == Truth::True && b == Truth::True) ? Truth::True : Truth::Unknown;
            } else {
                Truth a = Eval(*k.left, props);
                // The mirror image of AND: one True settles an OR, so a missing property on one
                // side does not stop the other from matching.
                if (a == Truth::True)
                    return a;
                Truth b = Eval(*k.right, props);
                if (b == Truth::True)
                    return b;
                return (a == Truth::False && b == Truth::False) ? Truth::False : Truth::Unknown;
            }
        },
        node.kind);
}

}  // namespace

LobbyFilter::Parsed LobbyFilter::Parse(std::string_view text, std::size_t maxLength, int maxDepth) {
    Parsed out;
    // Checked before any token is made, so the length also bounds the token list and the tree. A
    // text of exactly maxLength bytes passes.
    if (text.size() > maxLength) {
        out.error = "filter longer than " + std::to_string(maxLength) + " characters";
        return out;
    }
    std::vector<Token> tokens;
    if (!Lexer(text).Run(tokens, out.error))
        return out;
    auto filter = std::make_shared<LobbyFilter>();
    // An empty or all-space text yields just the End token. The parser would refuse that, so it is
    // skipped and the root stays null, which Matches takes as true.
    if (tokens.size() > 1) {
        Parser parser(tokens, maxDepth);
        filter->m_root = parser.Run(out.error);
        if (!filter->m_root)
            return out;
    }
    // The filter is handed over only now, so every early return above leaves it null and ok()
    // reports false.
    out.filter = std::move(filter);
    return out;
}

bool LobbyFilter::Matches(const Properties& props) const {
    return !m_root || Eval(*m_root, props) == Truth::True;
}

}  // namespace fs::protocol
