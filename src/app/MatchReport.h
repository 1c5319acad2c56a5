#pragma once

#include <nlohmann/json.hpp>

namespace fs {

// The match JSON line of `foursets sim` and `foursets play-online`, read from the finished
// table: hands, each seat (local, right, top, left) with its name, total and hand scores, the
// ranking, the local seat's place, fee and pay, and the profile's coins, experience and counts.
nlohmann::ordered_json MatchReport(int match, double coinsBefore, double experienceBefore,
                                   double gameSeconds);

}  // namespace fs
