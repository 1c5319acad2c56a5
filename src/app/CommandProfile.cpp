/*
 * Prints the key and value pairs kept for one account as a single JSON object on standard output.
 * The pairs come from the SQLite store in the data directory or, when a server is named, from a
 * signed-in connection to it. Both sources fill the same vector, so ordering and conversion to
 * JSON do not depend on where the pairs came from. A failure prints a message instead of JSON and
 * ends with status 2 for a bad environment or 1 for a failed read.
 */
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/CliSupport.h"
#include "app/Commands.h"
#include "app/RemoteSignIn.h"
#include "platform/engine/DataDir.h"
#include "platform/local/LocalServicesConfig.h"
#include "platform/local/SqliteCloudStore.h"
#include "platform/net/WebSocketTransport.h"
#include "platform/remote/AccountWait.h"

namespace fs {

namespace {
// The profile's keys in the order they are printed; other keys follow in name order.
constexpr const char* kProfileKeys[] = {"REGISTER", "AVATAR", "NICKNAME", "EXPERIENCE", "COIN",
                                        "WON",      "LOST",   "PEAKCOIN", "PEAKHAND",   "COUNTRY",
                                        "SOUND",    "AUDIO",  "VIBRATE",  "GAMEINVITE", "SPEED"};

nlohmann::ordered_json ToJson(const std::string& key, const SqliteCloudStore::Value& value) {
    if (const bool* b = std::get_if<bool>(&value))
        return *b;
    if (const double* d = std::get_if<double>(&value)) {
        // Whole amounts print as whole numbers (15000, not 15000.0).
        if (std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < 9.0e15) {
            // The bound lies below 2^53 (about 9.007e15), where a double still holds each whole
            // number exactly, so the cast neither rounds nor overflows. 2.5 and 1e16 both fail the
            // test and stay doubles.
            return static_cast<long long>(*d);
        }
        // JSON has no NaN or infinity, so those become null.
        return std::isfinite(*d) ? nlohmann::ordered_json(*d) : nlohmann::ordered_json(nullptr);
    }
    const std::string& s = std::get<std::string>(value);
    // Only the size in bytes is printed: a 20000-byte value comes out as the number 20000.
    if (key == "AVATAR")
        return s.size();
    return s;
}

// The account's profile as the server keeps it, in name order.
bool ReadFromServer(const std::string& url, const std::string& caFile, const std::string& account,
                    std::vector<std::pair<std::string, SqliteCloudStore::Value>>* out,
                    std::string* error) {
    AccountClient client(MakeWebSocketTransport);
    client.SetCaFile(caFile);
    if (!SignInForCommand(client, url, account, *error))
        return false;
    protocol::AccountReply reply = AskAndWait(client, protocol::GetProfile{});
    const auto* profile = std::get_if<protocol::ProfileSnapshot>(&reply);
    // An answer of another type is a failure; a refusal carries its own reason, anything else gets
    // the general text.
    if (!profile) {
        const auto* refused = std::get_if<protocol::AccountRefused>(&reply);
        *error = refused ? RefusalText(*refused) : "unexpected answer from the server";
        return false;
    }
    // Appends without clearing, so the caller has to pass an empty vector.
    for (const protocol::ProfileEntry& e : profile->entries)
        out->emplace_back(e.key, e.value);
    return true;
}
}  // namespace

// `foursets profile [--account NAME]`: the local account's stored profile as one JSON object.
int RunProfile(int argc, char** argv) {
    CLI::App app("Print the local account's stored profile as one JSON object", "foursets profile");
    CommonOptions common;
    common.AddTo(app);
    LocalServicesConfig config;
    std::string envError;
    // Runs before --account is registered, because capture_default_str() takes the value
    // config.account has at that moment as the default shown in the help.
    bool envOk = config.ApplyEnvironment(&envError);
    app.add_option("--account", config.account, "Local account to print")->capture_default_str();
    std::string server;
    AddServerOption(app, server);
    std::string caFile;
    AddCaOption(app, caFile);
    if (int rc = ParseArguments(app, argc, argv); rc >= 0)
        return rc;
    if (!envOk) {
        PrintError(envError);
        return 2;
    }
    common.Apply();
    LogSetup logs;
    logs.ForCommand(common.log);

    std::vector<std::pair<std::string, SqliteCloudStore::Value>> values;
    std::string error;
    bool read = server.empty() ? SqliteCloudStore::ReadAll(
                                     SqliteCloudStore::PathFor(DataDir::Get(), config.account),
                                     &values, &error)
                               : ReadFromServer(server, caFile, config.account, &values, &error);
    if (!read) {
        PrintError(error);
        return 1;
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // ordered_json keeps insertion order, so adding the listed keys first is what puts them first
    // in the output. A listed key the account lacks is left out, not printed as null.
    for (const char* key : kProfileKeys) {
        for (const auto& [k, v] : values) {
            if (k == key)
                out[k] = ToJson(k, v);
        }
    }
    for (const auto& [k, v] : values) {  // ReadAll gives them in name order
        if (!out.contains(k))
            out[k] = ToJson(k, v);
    }
    // The replace handler swaps invalid UTF-8 in a stored string for U+FFFD; the default handler
    // would throw. An indent of -1 keeps the object on one line.
    std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return 0;
}

}  // namespace fs
