#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "app/SimMatch.h"

namespace fs {

// The match JSON line of `foursets sim` and `foursets play-online`: hands, each seat (local,
// right, top, left as this device shows them) with its name, total and hand points, the
// ranking, the local seat's place, fee and pay, and the profile's coins, experience and counts.
nlohmann::ordered_json MatchReport(int number, const SimMatch& m);
// MatchReport(number, m).dump(), written straight to text (the simulator writes a line a match).
std::string MatchReportLine(int number, const SimMatch& m);

}  // namespace fs
