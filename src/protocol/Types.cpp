/*
 * Translates targets and join failures to their wire names and back by scanning two tables, so
 * both directions share one spelling. Names match exactly, case included, and an unknown one gives
 * nullopt for the caller to handle.
 */
#include "protocol/Types.h"

#include <array>
#include <utility>

namespace fs::protocol {

namespace {

// A new enumerator needs a row here and a larger size; without the row, TargetName would send it
// as "all" and the receiver would read back a different target.
constexpr std::array<std::pair<Target, const char*>, 5> kTargets{{
    {Target::All, "all"},
    {Target::AllBuffered, "buffered"},
    {Target::Others, "others"},
    {Target::AllViaServer, "all_via_server"},
    {Target::Actor, "actor"},
}};

constexpr std::array<std::pair<JoinFailure, const char*>, 8> kFailures{{
    {JoinFailure::NameTaken, "name_taken"},
    {JoinFailure::Full, "full"},
    {JoinFailure::Closed, "closed"},
    {JoinFailure::NotFound, "not_found"},
    {JoinFailure::WrongPassword, "wrong_password"},
    {JoinFailure::ServerFull, "server_full"},
    {JoinFailure::AlreadyInRoom, "already_in_room"},
    {JoinFailure::Invalid, "invalid"},
}};

}  // namespace

const char* TargetName(Target target) {
    for (const auto& [t, name] : kTargets) {
        if (t == target)
            return name;
    }
    return "all";
}

std::optional<Target> TargetFromName(const std::string& name) {
    for (const auto& [t, n] : kTargets) {
        if (name == n)
            return t;
    }
    return std::nullopt;
}

const char* JoinFailureName(JoinFailure failure) {
    for (const auto& [f, name] : kFailures) {
        if (f == failure)
            return name;
    }
    // Reached only by a value that has no row in the table.
    return "invalid";
}

std::optional<JoinFailure> JoinFailureFromName(const std::string& name) {
    for (const auto& [f, n] : kFailures) {
        if (name == n)
            return f;
    }
    return std::nullopt;
}

}  // namespace fs::protocol
