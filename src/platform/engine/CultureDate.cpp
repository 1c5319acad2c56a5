/*
 * Writes a local date and time in the general pattern of a named culture and reads such text back.
 * Both directions look the pattern up by culture name and walk it token by token, so text written
 * for a culture has to be read with the same one. Reading is strict: each token must match in turn
 * and nothing may be left over.
 */
#include "platform/engine/CultureDate.h"

#include <cstdio>
#include <utility>

namespace fs {

namespace {
constexpr CultureDateFormat kInvariant{"MM/dd/yyyy HH:mm:ss", "AM", "PM"};

// Whole culture names first, then languages.
constexpr std::pair<std::string_view, CultureDateFormat> kFormats[] = {
    {"Invariant Language (Invariant Country)", kInvariant},
    {"English (United States)", {"M/d/yyyy h:mm:ss tt", "AM", "PM"}},
    {"English (United Kingdom)", {"dd/MM/yyyy HH:mm:ss", "AM", "PM"}},
    {"English (Ireland)", {"dd/MM/yyyy HH:mm:ss", "a.m.", "p.m."}},
    {"English (Australia)", {"d/MM/yyyy h:mm:ss tt", "AM", "PM"}},
    {"English (New Zealand)", {"d/MM/yyyy h:mm:ss tt", "a.m.", "p.m."}},
    {"English (Canada)", {"yyyy-MM-dd h:mm:ss tt", "a.m.", "p.m."}},
    {"English (India)", {"dd-MM-yyyy HH:mm:ss", "AM", "PM"}},
    {"English (South Africa)", {"yyyy/MM/dd HH:mm:ss", "AM", "PM"}},
    {"Portuguese (Portugal)", {"dd/MM/yyyy HH:mm:ss", "", ""}},
    {"Chinese (Taiwan)", {"yyyy/M/d tt hh:mm:ss", "上午", "下午"}},
    {"English", {"M/d/yyyy h:mm:ss tt", "AM", "PM"}},
    {"German", {"dd.MM.yyyy HH:mm:ss", "", ""}},
    {"Turkish", {"d.MM.yyyy HH:mm:ss", "ÖÖ", "ÖS"}},
    {"French", {"dd/MM/yyyy HH:mm:ss", "", ""}},
    {"Spanish", {"dd/MM/yyyy H:mm:ss", "a. m.", "p. m."}},
    {"Italian", {"dd/MM/yyyy HH:mm:ss", "", ""}},
    {"Portuguese", {"dd/MM/yyyy HH:mm:ss", "", ""}},
    {"Dutch", {"d-M-yyyy HH:mm:ss", "a.m.", "p.m."}},
    {"Polish", {"dd.MM.yyyy HH:mm:ss", "", ""}},
    {"Russian", {"dd.MM.yyyy H:mm:ss", "", ""}},
    {"Ukrainian", {"dd.MM.yyyy H:mm:ss", "", ""}},
    {"Czech", {"dd.MM.yyyy H:mm:ss", "dop.", "odp."}},
    {"Swedish", {"yyyy-MM-dd HH:mm:ss", "fm", "em"}},
    {"Danish", {"dd-MM-yyyy HH:mm:ss", "AM", "PM"}},
    {"Norwegian Bokmål", {"dd.MM.yyyy HH:mm:ss", "a.m.", "p.m."}},
    {"Finnish", {"d.M.yyyy H:mm:ss", "ap.", "ip."}},
    {"Greek", {"d/M/yyyy h:mm:ss tt", "π.μ.", "μ.μ."}},
    {"Hungarian", {"yyyy. MM. dd. H:mm:ss", "de.", "du."}},
    {"Japanese", {"yyyy/MM/dd H:mm:ss", "午前", "午後"}},
    {"Chinese", {"yyyy/M/d H:mm:ss", "上午", "下午"}},
    {"Korean", {"yyyy-MM-dd tt h:mm:ss", "오전", "오후"}},
    {"Arabic", {"dd/MM/yyyy hh:mm:ss tt", "ص", "م"}},
    {"Hindi", {"dd-MM-yyyy HH:mm:ss", "am", "pm"}},
};

// The match is exact, case included. The pointer leads into the static table, so it stays valid
// for the whole run.
const CultureDateFormat* Find(std::string_view name) {
    for (const auto& [n, f] : kFormats) {
        if (n == name)
            return &f;
    }
    return nullptr;
}

// The tokens of a pattern: a run of one letter, or a single literal character (a whole UTF-8
// sequence).
size_t TokenLength(std::string_view p, size_t i) {
    // A run of one pattern letter is one token and its length gives the width: "dd/MM" splits into
    // "dd", "/" and "MM". The caller must pass an `i` inside the pattern, as p[i] is read at once.
    char c = p[i];
    if (c == 'd' || c == 'M' || c == 'y' || c == 'H' || c == 'h' || c == 'm' || c == 's' ||
        c == 't') {
        size_t j = i;
        while (j < p.size() && p[j] == c)
            ++j;
        return j - i;
    }
    size_t j = i + 1;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so a literal of several bytes is kept
    // in one piece.
    while (j < p.size() && (static_cast<unsigned char>(p[j]) & 0xC0) == 0x80)
        ++j;
    return j - i;
}

// The width is a minimum filled with zeros: 5 at width 2 gives "05", while 12 at width 1 still
// gives "12".
void AppendNumber(std::string& out, int v, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
    out += buf;
}

// Reads `min` to `max` digits.
bool ReadNumber(std::string_view s, size_t& pos, size_t min, size_t max, int& out) {
    size_t n = 0;
    int v = 0;
    // Stops at `max` digits even when more follow; the callers ask for four at most, so `v` cannot
    // overflow.
    while (n < max && pos + n < s.size() && s[pos + n] >= '0' && s[pos + n] <= '9') {
        v = v * 10 + (s[pos + n] - '0');
        ++n;
    }
    // On failure neither `pos` nor `out` has changed.
    if (n < min)
        return false;
    pos += n;
    out = v;
    return true;
}

// Only A-Z is folded. The bytes of other letters, such as those of the Greek or Korean
// designators, must be equal as they are.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}
}  // namespace

const CultureDateFormat& GeneralDateFormatOf(std::string_view name) {
    if (const CultureDateFormat* f = Find(name))
        return *f;
    // A culture without an entry of its own falls back to its language: "German (Austria)" is cut
    // to "German". "Chinese (Taiwan)" never gets here, because its whole name was found first and
    // its pattern differs from that of "Chinese". A name whose language is not listed either gets
    // the invariant format.
    if (size_t paren = name.find(" ("); paren != std::string_view::npos) {
        if (const CultureDateFormat* f = Find(name.substr(0, paren)))
            return *f;
    }
    return kInvariant;
}

std::string FormatGeneralDate(const LocalDateTime& t, std::string_view culture) {
    const CultureDateFormat& f = GeneralDateFormatOf(culture);
    std::string out;
    // Hours 0 and 12 both show as 12 and 13 shows as 1; the designator tells the halves of the day
    // apart. With the "English (United States)" pattern, 13:07:09 on 5 March 2024 becomes
    // "3/5/2024 1:07:09 PM".
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    for (size_t i = 0; i < f.pattern.size();) {
        size_t n = TokenLength(f.pattern, i);
        std::string_view tok = f.pattern.substr(i, n);
        const int width = static_cast<int>(n);
        switch (tok[0]) {
            case 'd':
                AppendNumber(out, t.day, width);
                break;
            case 'M':
                AppendNumber(out, t.month, width);
                break;
            case 'y':
                AppendNumber(out, t.year, 4);
                break;
            case 'H':
                AppendNumber(out, t.hour, width);
                break;
            case 'h':
                AppendNumber(out, hour12, width);
                break;
            case 'm':
                AppendNumber(out, t.minute, width);
                break;
            case 's':
                AppendNumber(out, t.second, width);
                break;
            case 't':
                out += t.hour < 12 ? f.am : f.pm;
                break;
            default:
                out += tok;
        }
        i += n;
    }
    return out;
}

std::optional<LocalDateTime> ParseGeneralDate(std::string_view s, std::string_view culture) {
    const CultureDateFormat& f = GeneralDateFormatOf(culture);
    LocalDateTime t;
    // The 12-hour value is kept apart from t.hour until the end, because the designator may come
    // before the hour (Korean) or after it (English).
    int hour12 = -1;
    int pm = -1;  // -1: no designator in the pattern
    size_t pos = 0;
    for (size_t i = 0; i < f.pattern.size();) {
        size_t n = TokenLength(f.pattern, i);
        std::string_view tok = f.pattern.substr(i, n);
        bool ok = true;
        switch (tok[0]) {
            case 'd':
                // The token's width is the fewest digits accepted and 2 the most: "d" takes "5",
                // "05" or "12", while "dd" needs two digits.
                ok = ReadNumber(s, pos, n, 2, t.day);
                break;
            case 'M':
                ok = ReadNumber(s, pos, n, 2, t.month);
                break;
            case 'y':
                ok = ReadNumber(s, pos, 4, 4, t.year);
                break;
            case 'H':
                ok = ReadNumber(s, pos, n, 2, t.hour);
                break;
            case 'h':
                ok = ReadNumber(s, pos, n, 2, hour12);
                break;
            case 'm':
                ok = ReadNumber(s, pos, n, 2, t.minute);
                break;
            case 's':
                ok = ReadNumber(s, pos, n, 2, t.second);
                break;
            case 't': {
                // An empty designator would match at any position, so it is ruled out before the
                // comparison.
                if (!f.am.empty() && EqualsAsciiNoCase(s.substr(pos, f.am.size()), f.am)) {
                    pm = 0;
                    pos += f.am.size();
                } else if (!f.pm.empty() && EqualsAsciiNoCase(s.substr(pos, f.pm.size()), f.pm)) {
                    pm = 1;
                    pos += f.pm.size();
                } else {
                    ok = false;
                }
                break;
            }
            default:
                // Literals must match byte for byte. Text that ends too early gives a shorter
                // piece that differs, and the parse stops below; so `pos` never lies past the end
                // of the text when the next token is read.
                ok = s.substr(pos, n) == tok;
                pos += n;
        }
        if (!ok)
            return std::nullopt;
        i += n;
    }
    // Text left after the last token makes the whole date invalid.
    if (pos != s.size())
        return std::nullopt;
    if (hour12 >= 0) {
        // The range is checked before the conversion: an hour of 13 would otherwise turn into 1
        // and look valid. A 12-hour value without a designator is refused as ambiguous.
        if (hour12 < 1 || hour12 > 12 || pm < 0)
            return std::nullopt;
        // The remainder turns 12 into 0 first, so 12 AM gives 0, 12 PM gives 12 and 1 PM gives 13.
        t.hour = hour12 % 12 + (pm == 1 ? 12 : 0);
    }
    // The steps above limit only the number of digits, so a month such as 13 gets this far and is
    // left to IsValid.
    if (!IsValid(t))
        return std::nullopt;
    return t;
}

}  // namespace fs
