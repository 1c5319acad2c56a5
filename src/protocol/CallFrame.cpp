/*
 * Recognises compact `call` frames in a single forward pass and writes the `rpc` frame that relays
 * them. ScanCall moves one Scanner over the text; the readers share its position, step past what
 * they accept and give up without backing up far enough to retry. The method and arguments come
 * out as views, checked but not decoded, so AppendRpcHead can copy them byte for byte. StampSender
 * must then follow on the same string, since the head stops just before the sender's number. After
 * a false from ScanCall, `call` may be partly filled and must not be used.
 */
#include "protocol/CallFrame.h"

#include <charconv>
#include <cstdint>

namespace fs::protocol {

namespace {

// Reads one frame from the front; every reader returns false at the first byte it does not
// take, leaving the frame to the full decoder.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : m_s(text) {}

    bool AtEnd() const { return m_i == m_s.size(); }
    std::size_t at() const { return m_i; }
    std::string_view From(std::size_t start) const { return m_s.substr(start, m_i - start); }

    void SkipSpace() {
        while (m_i < m_s.size() &&
               (m_s[m_i] == ' ' || m_s[m_i] == '\t' || m_s[m_i] == '\n' || m_s[m_i] == '\r')) {
            ++m_i;
        }
    }
    bool Eat(char c) {
        if (m_i < m_s.size() && m_s[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    // The '\0' returned at the end of the text matches no digit, quote or bracket, so loops that
    // test Peek() stop there without a bounds check of their own.
    char Peek() const { return m_i < m_s.size() ? m_s[m_i] : '\0'; }

    // A string without escapes: its contents.
    bool PlainString(std::string_view& out) {
        if (!Eat('"'))
            return false;
        const std::size_t start = m_i;
        while (m_i < m_s.size()) {
            const auto c = static_cast<unsigned char>(m_s[m_i]);
            if (c == '"') {
                // The view leaves out both quotes, and `out` is set only once the closing quote
                // has been found.
                out = m_s.substr(start, m_i - start);
                ++m_i;
                return true;
            }
            // Refusing backslashes means the view is already the text itself. It also lets
            // AppendRpcHead put a method back between quotes without escaping it.
            if (c < 0x20 || c == '\\')
                return false;
            if (c >= 0x80) {
                if (!Utf8())
                    return false;
            } else {
                ++m_i;
            }
        }
        return false;
    }

    // A string escaped exactly as the codec writes it: the short escapes, \u00xx (lower-case
    // hex) for the other control characters, everything else as it is.
    bool CodecString() {
        if (!Eat('"'))
            return false;
        while (m_i < m_s.size()) {
            const auto c = static_cast<unsigned char>(m_s[m_i]);
            if (c == '"') {
                ++m_i;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (!Escape())
                    return false;
            } else if (c >= 0x80) {
                if (!Utf8())
                    return false;
            } else {
                ++m_i;
            }
        }
        return false;
    }

    // A whole number in [-2^63, 2^63) written as the codec writes it; its value in `value`
    // when it fits an int.
    bool CodecWhole(long long& value) {
        const std::size_t start = m_i;
        const bool negative = Eat('-');
        // Counted from after the sign, so that the limit of 19 applies to digits alone; `start`
        // keeps the sign for from_chars.
        const std::size_t digits = m_i;
        // A leading zero has to be the whole number: in "07" the 7 is still ahead after this step
        // and the check below refuses it.
        if (Peek() == '0') {
            ++m_i;
            if (negative)
                return false;  // "-0" is written "0"
        } else {
            // Fractions and exponents end the loop early: "1.5" is read as 1, and the caller then
            // refuses the '.' because it wants a comma or a closing bracket.
            while (Peek() >= '0' && Peek() <= '9')
                ++m_i;
        }
        const std::size_t count = m_i - digits;
        if (count == 0 || (Peek() >= '0' && Peek() <= '9'))
            return false;
        if (count > 19)
            return false;
        // With equal length and no leading zeros, comparing as text is comparing as numbers.
        // 9223372036854775808 therefore passes with a minus and fails without one; anything
        // shorter fits in either case.
        if (count == 19) {
            std::string_view d = m_s.substr(digits, count);
            if (d > (negative ? "9223372036854775808" : "9223372036854775807"))
                return false;
        }
        value = 0;
        auto [end, ec] = std::from_chars(m_s.data() + start, m_s.data() + m_i, value);
        if (ec != std::errc())
            value = 0;  // fits int64 but not long long: cannot happen on our targets
        (void)end;
        return true;
    }

    // The arguments of a call: an array of texts, arrays of texts and whole numbers, without
    // white space.
    bool Args() {
        if (!Eat('['))
            return false;
        if (Eat(']'))
            return true;
        while (true) {
            // After a comma a value must follow, so "[1,]" fails here, and "[1, 2]" fails too
            // because the space starts no value.
            if (!ArgValue())
                return false;
            if (Eat(']'))
                return true;
            if (!Eat(','))
                return false;
        }
    }

  private:
    // The first byte picks the reader. Arrays nest one level deep and hold strings only, the same
    // shapes ValueFrom in the JSON codec takes; true, null and objects fail at the '[' test.
    bool ArgValue() {
        const char c = Peek();
        if (c == '"')
            return CodecString();
        if (c == '-' || (c >= '0' && c <= '9')) {
            // The number is checked but its value is dropped, as the digits travel on inside the
            // `args` view.
            long long ignored = 0;
            return CodecWhole(ignored);
        }
        if (!Eat('['))
            return false;
        if (Eat(']'))
            return true;
        while (true) {
            if (!CodecString())
                return false;
            if (Eat(']'))
                return true;
            if (!Eat(','))
                return false;
        }
    }

    // Called with the position on the backslash, and moves past the whole escape only when it is
    // accepted. "\/" is refused because the codec writes a slash unescaped.
    bool Escape() {
        if (m_i + 1 >= m_s.size())
            return false;
        switch (m_s[m_i + 1]) {
            case '"':
            case '\\':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                m_i += 2;
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        if (m_i + 6 > m_s.size() || m_s[m_i + 2] != '0' || m_s[m_i + 3] != '0')
            return false;
        const int high = LowerHex(m_s[m_i + 4]);
        const int low = LowerHex(m_s[m_i + 5]);
        if (high < 0 || low < 0)
            return false;
        const int code = high * 16 + low;
        if (code >= 0x20 || code == '\b' || code == '\t' || code == '\n' || code == '\f' ||
            code == '\r') {
            return false;
        }
        m_i += 6;
        return true;
    }

    // Upper-case digits give -1, since the codec writes its hex in lower case.
    static int LowerHex(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    }

    // One UTF-8 sequence of two to four bytes (no overlong forms, no surrogates, at most
    // U+10FFFF).
    bool Utf8() {
        const auto c = static_cast<unsigned char>(m_s[m_i]);
        std::size_t more = 0;
        // Bounds for the second byte, narrowed below for four lead bytes: E0 and F0 raise the
        // lower bound to shut out overlong forms, ED lowers the upper one to shut out surrogates,
        // and F4 lowers it to stay within U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c == 0xE0) {
            more = 2;
            low = 0xA0;
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            more = 2;
        } else if (c == 0xED) {
            more = 2;
            high = 0x9F;
        } else if (c == 0xF0) {
            more = 3;
            low = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            more = 3;
        } else if (c == 0xF4) {
            more = 3;
            high = 0x8F;
        } else {
            return false;
        }
        // m_i + more is the index of the sequence's last byte, so a sequence cut off by the end of
        // the text is refused before it is read.
        if (m_i + more >= m_s.size())
            return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const auto b = static_cast<unsigned char>(m_s[m_i + k]);
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
                return false;
        }
        m_i += more + 1;
        return true;
    }

    std::string_view m_s;
    std::size_t m_i = 0;
};

// Compares with the names TargetName gives, the same ones the codec writes. `target` is left alone
// when nothing matches.
bool TargetNamed(std::string_view name, Target& target) {
    for (Target t :
         {Target::All, Target::AllBuffered, Target::Others, Target::AllViaServer, Target::Actor}) {
        if (name == TargetName(t)) {
            target = t;
            return true;
        }
    }
    return false;
}

}  // namespace

bool ScanCall(std::string_view frame, CallFrame& call) {
    Scanner s(frame);
    s.SkipSpace();
    if (!s.Eat('{'))
        return false;
    bool seenT = false;
    bool seenMethod = false;
    bool seenArgs = false;
    bool seenTarget = false;
    bool seenActor = false;
    long long actor = 0;
    s.SkipSpace();
    while (true) {
        std::string_view key;
        // A key is required at the start of each round, so both "{}" and a comma right before the
        // closing brace are refused.
        if (!s.PlainString(key))
            return false;
        s.SkipSpace();
        if (!s.Eat(':'))
            return false;
        s.SkipSpace();
        std::string_view text;
        // A repeated key fails its `seen` test, falls through the other branches and ends in the
        // final else.
        if (key == "t" && !seenT) {
            if (!s.PlainString(text) || text != "call")
                return false;
            seenT = true;
        } else if (key == "method" && !seenMethod) {
            if (!s.PlainString(call.method))
                return false;
            seenMethod = true;
        } else if (key == "args" && !seenArgs) {
            // Marks the opening bracket, so that the view taken after Args() covers the array with
            // both its brackets.
            const std::size_t start = s.at();
            if (!s.Args())
                return false;
            call.args = s.From(start);
            seenArgs = true;
        } else if (key == "target" && !seenTarget) {
            if (!s.PlainString(text) || !TargetNamed(text, call.target))
                return false;
            seenTarget = true;
        } else if (key == "actor" && !seenActor) {
            if (!s.CodecWhole(actor))
                return false;
            seenActor = true;
        } else {
            return false;  // another field, or one given twice
        }
        s.SkipSpace();
        if (s.Eat('}'))
            break;
        if (!s.Eat(','))
            return false;
        s.SkipSpace();
    }
    s.SkipSpace();
    if (!s.AtEnd() || !seenT || !seenMethod || !seenArgs || !seenTarget)
        return false;
    // Fields may come in any order, so the actor can be judged only after the loop, when the
    // target is known. 2147483648 is read without trouble but refused here because it does not fit
    // an int. For other targets a given actor is dropped, as the full decoder does.
    if (call.target == Target::Actor) {
        if (!seenActor || actor < INT32_MIN || actor > INT32_MAX)
            return false;
        call.actor = static_cast<int>(actor);
    } else {
        call.actor = 0;
    }
    return true;
}

// The keys stand in alphabetical order (args, method, sender, t) because the codec's JSON objects
// sort them. `method` is copied unescaped, so it must hold no quote, backslash or control
// character.
std::size_t AppendRpcHead(std::string& out, std::string_view method, std::string_view args) {
    out += "{\"args\":";
    out += args;
    out += ",\"method\":\"";
    // An offset rather than a pointer, since `out` may reallocate as it grows. With `out` empty
    // and `args` "[1]", the method's text starts at 8 + 3 + 11 = 22.
    const std::size_t at = out.size();
    out += method;
    out += "\",\"sender\":";
    return at;
}

void StampSender(std::string& out, int sender) {
    // The longest int, -2147483648, takes 11 characters, so to_chars cannot run out of room.
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, sender);
    (void)ec;
    out.append(digits, end);
    out += ",\"t\":\"rpc\"}";
}

}  // namespace fs::protocol
