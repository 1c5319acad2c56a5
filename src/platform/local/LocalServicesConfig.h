#pragma once

#include <string>

namespace fs {

// How the local backends of the profile and the game services behave in one run. The failure
// switches make the game's failure paths reachable on a machine where nothing fails.
struct LocalServicesConfig {
    // The local account whose profile is used; one database per account.
    std::string account = "local";
    // The player's alias at the game services; empty: the operating system's user name.
    std::string alias;
    bool servicesUnavailable = false;   // game services report that they do not exist
    bool signInFails = false;           // signing in is refused
    bool storeInitialiseFails = false;  // the cloud store reports a failed initialisation
    // Seconds between checks for profile changes made by another process; 0: none.
    double pollInterval = 0.5;
    // The house ads: seconds from a load to loaded, and whether every load fails.
    double adLoadDelay = 1.0;
    bool adLoadFails = false;

    // Takes FOURSETS_SERVICES (a comma-separated list of "unavailable", "signin-fail",
    // "store-fail", "ads-fail"), FOURSETS_ACCOUNT, FOURSETS_ALIAS and FOURSETS_AD_DELAY (seconds,
    // 0 to 3600) from the environment. False, with `error` filled and nothing changed, when
    // FOURSETS_SERVICES holds an unknown word or FOURSETS_AD_DELAY is not such a number.
    bool ApplyEnvironment(std::string* error);
};

}  // namespace fs
