#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <variant>

#include "platform/services/CloudKeyValueStore.h"
#include "platform/services/MainThread.h"

namespace fs {

// The cloud key-value store of a profile that lives in this process's memory only and that
// nothing else sees or changes (a simulation's fresh profile): the values in a table, every
// write kept, nothing ever changed elsewhere. Initialise answers on the main thread through
// `post`, as the stores on disk do.
class MemoryCloudStore : public CloudKeyValueStore {
  public:
    explicit MemoryCloudStore(PostToMain post);
    ~MemoryCloudStore() override;
    MemoryCloudStore(const MemoryCloudStore&) = delete;
    MemoryCloudStore& operator=(const MemoryCloudStore&) = delete;

    void Initialise() override;
    // Groups need nothing of their own: no write can fail, so each group is kept whole.
    void BeginWrites() override {}
    bool EndWrites() override { return true; }

    bool GetBool(const std::string& key) const override;
    double GetDouble(const std::string& key) const override;
    std::string GetString(const std::string& key) const override;
    void SetBool(const std::string& key, bool value) override;
    void SetDouble(const std::string& key, double value) override;
    void SetString(const std::string& key, const std::string& value) override;

  private:
    using Value = std::variant<bool, double, std::string>;
    // The value of `key` when it was last written with type T, else nullptr.
    template <typename T>
    const T* Find(const std::string& key) const;
    void Put(const std::string& key, Value value);

    PostToMain m_post;
    std::unordered_map<std::string, Value> m_values;
    // Held while the store lives; an answer posted before its end finds it gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace fs
