#pragma once

#include "online/SeatCredential.h"

namespace fs {

// The online files in the data directory: the seat credential in "seat-credential" (owner
// only) and the match records under "matches/".
class DataDirOnlineFiles : public OnlineFiles {
  public:
    std::optional<std::string> ReadCredential() override;
    bool WriteCredential(const std::string& text) override;
    void RemoveCredential() override;
    bool WriteRecord(const std::string& name, const std::string& text) override;
    std::optional<std::string> ReadRecord(const std::string& name) override;
    std::string RecordPath(const std::string& name) const override;
};

}  // namespace fs
