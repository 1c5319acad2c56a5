/*
 * Holds the one current settings store, created in memory on first use, and implements the
 * in-memory kind with separate maps for numbers and texts.
 */
#include "platform/engine/LocalSettings.h"

namespace fs {

namespace {
std::unique_ptr<LocalSettings>& Slot() {
    static std::unique_ptr<LocalSettings> current = std::make_unique<MemorySettings>();
    return current;
}
}  // namespace

LocalSettings& LocalSettings::Current() {
    return *Slot();
}

void LocalSettings::Install(std::unique_ptr<LocalSettings> settings) {
    // The former store is destroyed here, so references obtained earlier from Current dangle. Null
    // brings a new, empty memory store.
    Slot() = settings ? std::move(settings) : std::make_unique<MemorySettings>();
}

int MemorySettings::GetInt(const std::string& key) const {
    auto it = m_ints.find(key);
    return it == m_ints.end() ? 0 : it->second;
}

std::string MemorySettings::GetString(const std::string& key) const {
    auto it = m_strings.find(key);
    return it == m_strings.end() ? std::string() : it->second;
}

bool MemorySettings::HasKey(const std::string& key) const {
    return m_ints.count(key) > 0 || m_strings.count(key) > 0;
}

// One key can hold both a number and a text, so both maps are cleared.
void MemorySettings::DeleteKey(const std::string& key) {
    m_ints.erase(key);
    m_strings.erase(key);
}

}  // namespace fs
