/*
 * Answers questions about the machine from the environment, the password database and a clock. The
 * culture name is built by cutting a locale string into language and region and looking each up in
 * a table. Date queries go through Now, so a clock that was set applies to them too.
 */
#include "platform/local/SystemDevice.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <utility>

namespace fs {

namespace {
constexpr std::pair<std::string_view, std::string_view> kLanguages[] = {
    {"ar", "Arabic"},     {"bg", "Bulgarian"},  {"ca", "Catalan"},    {"cs", "Czech"},
    {"da", "Danish"},     {"de", "German"},     {"el", "Greek"},      {"en", "English"},
    {"es", "Spanish"},    {"et", "Estonian"},   {"fa", "Persian"},    {"fi", "Finnish"},
    {"fr", "French"},     {"he", "Hebrew"},     {"hi", "Hindi"},      {"hr", "Croatian"},
    {"hu", "Hungarian"},  {"id", "Indonesian"}, {"it", "Italian"},    {"ja", "Japanese"},
    {"ko", "Korean"},     {"lt", "Lithuanian"}, {"lv", "Latvian"},    {"nb", "Norwegian Bokmål"},
    {"nl", "Dutch"},      {"pl", "Polish"},     {"pt", "Portuguese"}, {"ro", "Romanian"},
    {"ru", "Russian"},    {"sk", "Slovak"},     {"sl", "Slovenian"},  {"sr", "Serbian"},
    {"sv", "Swedish"},    {"th", "Thai"},       {"tr", "Turkish"},    {"uk", "Ukrainian"},
    {"vi", "Vietnamese"}, {"zh", "Chinese"},
};
constexpr std::pair<std::string_view, std::string_view> kRegions[] = {
    {"AE", "United Arab Emirates"},
    {"AR", "Argentina"},
    {"AT", "Austria"},
    {"AU", "Australia"},
    {"AZ", "Azerbaijan"},
    {"BE", "Belgium"},
    {"BG", "Bulgaria"},
    {"BR", "Brazil"},
    {"CA", "Canada"},
    {"CH", "Switzerland"},
    {"CN", "China"},
    {"CY", "Cyprus"},
    {"CZ", "Czechia"},
    {"DE", "Germany"},
    {"DK", "Denmark"},
    {"EE", "Estonia"},
    {"EG", "Egypt"},
    {"ES", "Spain"},
    {"FI", "Finland"},
    {"FR", "France"},
    {"GB", "United Kingdom"},
    {"GR", "Greece"},
    {"HR", "Croatia"},
    {"HU", "Hungary"},
    {"ID", "Indonesia"},
    {"IE", "Ireland"},
    {"IL", "Israel"},
    {"IN", "India"},
    {"IR", "Iran"},
    {"IT", "Italy"},
    {"JP", "Japan"},
    {"KR", "Korea"},
    {"LT", "Lithuania"},
    {"LV", "Latvia"},
    {"MX", "Mexico"},
    {"NL", "Netherlands"},
    {"NO", "Norway"},
    {"NZ", "New Zealand"},
    {"PL", "Poland"},
    {"PT", "Portugal"},
    {"RO", "Romania"},
    {"RS", "Serbia"},
    {"RU", "Russia"},
    {"SA", "Saudi Arabia"},
    {"SE", "Sweden"},
    {"SI", "Slovenia"},
    {"SK", "Slovakia"},
    {"TH", "Thailand"},
    {"TR", "Türkiye"},
    {"TW", "Taiwan"},
    {"UA", "Ukraine"},
    {"US", "United States"},
    {"VN", "Vietnam"},
    {"ZA", "South Africa"},
};

// Linear, case-sensitive lookup that falls back to the code itself, so "cy_GB" becomes "cy (United
// Kingdom)".
template <size_t N>
std::string NameOf(const std::pair<std::string_view, std::string_view> (&table)[N],
                   std::string_view code) {
    for (const auto& [c, name] : table) {
        if (c == code)
            return std::string(name);
    }
    return std::string(code);
}
}  // namespace

std::string SystemDevice::CultureNameOf(const std::string& locale) {
    std::string_view name = locale;
    // Drops encoding and modifier: "sr_RS@latin" becomes "sr_RS", and "C.UTF-8" becomes "C", which
    // the next test catches. Without either mark the whole name stays.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") {
        return "Invariant Language (Invariant Country)";
    }
    size_t sep = name.find_first_of("_-");
    std::string language = NameOf(kLanguages, name.substr(0, sep));
    // No region, or nothing after the separator: "fr" and "fr_" both give "French". In "fr_" the
    // separator is at 2 and the size is 3, so 2 + 1 >= 3 holds.
    if (sep == std::string_view::npos || sep + 1 >= name.size())
        return language;
    // Everything after the first separator counts as the region, so "zh-Hant-TW" gives "Chinese
    // (Hant-TW)".
    return language + " (" + NameOf(kRegions, name.substr(sep + 1)) + ")";
}

std::string SystemDevice::CultureEnglishName() const {
    // The order is the POSIX precedence for message locales. An empty variable counts as unset,
    // but LC_ALL=C ends the search with the invariant culture even if LANG names a language.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* v = std::getenv(var); v && *v)
            return CultureNameOf(v);
    }
    return CultureNameOf("");
}

std::string SystemDevice::UserName() const {
    if (const char* user = std::getenv("USER"); user && *user)
        return user;
    // getpwuid returns storage that later calls may overwrite; the name is copied into the
    // returned string at once.
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name)
        return pw->pw_name;
    return "Player";
}

int SystemDevice::LocalDayOfYear() const {
    return DayOfYear(Now());
}

LocalDateTime SystemDevice::Now() const {
    // Without a clock set, a temporary system clock is made for each call.
    return m_clock ? m_clock->Now() : SystemLocalClock().Now();
}

}  // namespace fs
