#pragma once

namespace fs {

// The waits of a hand, in seconds of game time, wherever a match runs (the table, the
// simulator, a room's master, the server): a card into each hand every 0.25 s and the seats'
// drivers 0.5 s after the 13th; the ready panel 5 s after the deal; a bot's ready 1 s after the
// hands are in when no delay is drawn for it, and its set 0.5 s after its turn; the taken trick
// shown 4 s; the scoreboard 7 s.
inline constexpr double kHandsInSeconds = 13 * 0.25 + 0.5;
inline constexpr double kReadyPanelSeconds = 4 + 1;
inline constexpr double kBotReadySeconds = 1;
inline constexpr double kBotPlaySeconds = 0.5;
inline constexpr double kTrickShownSeconds = 4;
inline constexpr double kScoreboardSeconds = 7;

// Online: the time a person has for its ready (from the ready panel) and for each set (from its
// turn), and the few seconds the person's own call may still take to arrive once that time ran
// out on its device, before the room's bot acts for the seat.
inline constexpr double kOnlineTurnSeconds = 15;
inline constexpr double kOwnCallMarginSeconds = 5;

}  // namespace fs
