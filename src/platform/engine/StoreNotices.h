#pragma once

#include <string>
#include <vector>

namespace fs {

// What the player is told about the device's own stores in this run: one line for each store
// that could not be read and was set aside for a fresh one. Kept for the whole process.
class StoreNotices {
  public:
    static void Add(std::string line);
    static const std::vector<std::string>& All();
    static void Clear();  // a new launch, in tests
};

}  // namespace fs
