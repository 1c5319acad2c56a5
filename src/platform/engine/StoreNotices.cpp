/*
 * Keeps the lines in a function-local static list, built on first use, which All hands out by
 * reference.
 */
#include "platform/engine/StoreNotices.h"

namespace fs {

namespace {
std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}
}  // namespace

void StoreNotices::Add(std::string line) {
    Lines().push_back(std::move(line));
}

const std::vector<std::string>& StoreNotices::All() {
    return Lines();
}

void StoreNotices::Clear() {
    Lines().clear();
}

}  // namespace fs
