/*
 * Overrides the local services' settings from environment variables, either all together or not at
 * all. Unset and empty variables leave the present value alone.
 */
#include "platform/local/LocalServicesConfig.h"

#include <cstdlib>
#include <sstream>

namespace fs {

bool LocalServicesConfig::ApplyEnvironment(std::string* error) {
    // All changes go to a copy that replaces this object only at the end, so a bad delay also
    // discards the switches read before it.
    LocalServicesConfig next = *this;
    if (const char* s = std::getenv("FOURSETS_SERVICES"); s && *s) {
        std::stringstream words(s);
        std::string word;
        // Words must match exactly, spaces included, while empty ones are skipped:
        // "ads-fail,,signin-fail" sets two switches. A switch can only be turned on here; leaving
        // it out does not clear one already set.
        while (std::getline(words, word, ',')) {
            if (word == "unavailable") {
                next.servicesUnavailable = true;
            } else if (word == "signin-fail") {
                next.signInFails = true;
            } else if (word == "store-fail") {
                next.storeInitialiseFails = true;
            } else if (word == "ads-fail") {
                next.adLoadFails = true;
            } else if (!word.empty()) {
                if (error) {
                    *error = "FOURSETS_SERVICES: unknown switch '" + word +
                             "' (known: unavailable, signin-fail, store-fail, ads-fail)";
                }
                return false;
            }
        }
    }
    if (const char* s = std::getenv("FOURSETS_ACCOUNT"); s && *s)
        next.account = s;
    if (const char* s = std::getenv("FOURSETS_ALIAS"); s && *s)
        next.alias = s;
    if (const char* s = std::getenv("FOURSETS_AD_DELAY"); s && *s) {
        char* end = nullptr;
        double delay = std::strtod(s, &end);
        // A non-zero character at end means trailing text, so "5s" is refused. The range test is
        // negated so that NaN, which fails each comparison, is refused too.
        if (*end != '\0' || !(delay >= 0 && delay <= 3600)) {
            if (error)
                *error =
                    std::string("FOURSETS_AD_DELAY: not a number of seconds from 0 to 3600: '") +
                    s + "'";
            return false;
        }
        next.adLoadDelay = delay;
    }
    *this = next;
    return true;
}

}  // namespace fs
