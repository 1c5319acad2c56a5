/*
 * Holds a profile's values in a hash table, each stored with the type it was written as. The typed
 * getters and setters are thin layers over Find and Put, and Initialise posts a success answer
 * that is dropped if the store has gone by then.
 */
#include "platform/local/MemoryCloudStore.h"

#include <utility>

namespace fs {

MemoryCloudStore::MemoryCloudStore(PostToMain post) : m_post(std::move(post)) {}

MemoryCloudStore::~MemoryCloudStore() = default;

void MemoryCloudStore::Initialise() {
    std::weak_ptr<int> alive = m_alive;
    m_post([this, alive] {
        if (alive.lock())
            initialised.Emit(true);
    });
}

template <typename T>
const T* MemoryCloudStore::Find(const std::string& key) const {
    const auto it = m_values.find(key);
    // get_if yields null on a type mismatch, so reading a string written under a key as a double
    // gives 0.0, just like a missing key.
    return it == m_values.end() ? nullptr : std::get_if<T>(&it->second);
}

// Assigning replaces the type along with the value: the last write decides which getter finds it.
void MemoryCloudStore::Put(const std::string& key, Value value) {
    if (auto it = m_values.find(key); it != m_values.end()) {
        it->second = std::move(value);
    } else {
        m_values.emplace(key, std::move(value));
    }
}

bool MemoryCloudStore::GetBool(const std::string& key) const {
    const bool* b = Find<bool>(key);
    return b && *b;
}

double MemoryCloudStore::GetDouble(const std::string& key) const {
    const double* d = Find<double>(key);
    return d ? *d : 0.0;
}

std::string MemoryCloudStore::GetString(const std::string& key) const {
    const std::string* s = Find<std::string>(key);
    return s ? *s : std::string();
}

void MemoryCloudStore::SetBool(const std::string& key, bool value) {
    Put(key, value);
}

void MemoryCloudStore::SetDouble(const std::string& key, double value) {
    Put(key, value);
}

void MemoryCloudStore::SetString(const std::string& key, const std::string& value) {
    Put(key, value);
}

}  // namespace fs
