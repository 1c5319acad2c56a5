#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fs {

// What takes a seat of a server-run room back after this device lost its connection or was
// started again: the server, the room and the seat key the server gave at the last entry,
// with the match it belongs to. The key is a credential: kept only in the data directory
// (readable by its owner alone), never logged or shown, and forgotten when the match ends.
struct SeatCredential {
    std::string server;
    std::string room;
    std::string seatKey;
    std::string matchId;  // "" until the match began
    bool operator==(const SeatCredential&) const = default;
};

// The credential as lines of `name=value`; a name, room or key holding a line break cannot
// be written (nullopt).
std::optional<std::string> WriteSeatCredential(const SeatCredential& credential);
// Reads WriteSeatCredential's form; nullopt for anything else (a missing line, a key that is
// not 64 hex digits, an empty room or server).
std::optional<SeatCredential> ReadSeatCredential(std::string_view text);

// Whether `id` may name a file of its own: 1-64 characters of a-z, 0-9 and '-' (a match id
// comes from the server and is outside input).
bool SafeRecordName(std::string_view id);

// Where the online part of the game keeps its files; the data directory in the game
// (platform/local/DataDirFiles), memory in tests.
class OnlineFiles {
  public:
    virtual ~OnlineFiles() = default;
    // The seat credential's text, nullopt when none is kept.
    virtual std::optional<std::string> ReadCredential() = 0;
    // Replaces it whole (owner-only); false when it could not be written.
    virtual bool WriteCredential(const std::string& text) = 0;
    virtual void RemoveCredential() = 0;
    // A match record `name`.json under matches/; false when it could not be written.
    virtual bool WriteRecord(const std::string& name, const std::string& text) = 0;
    virtual std::optional<std::string> ReadRecord(const std::string& name) = 0;
    // The file a record is kept in (for messages), "" when it has none.
    virtual std::string RecordPath(const std::string& name) const = 0;
};

}  // namespace fs
