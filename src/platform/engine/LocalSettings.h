#pragma once

#include <map>
#include <memory>
#include <string>

namespace fs {

// The per-device store of whole numbers and texts. A key never written reads 0 or "".
class LocalSettings {
  public:
    virtual ~LocalSettings() = default;
    virtual int GetInt(const std::string& key) const = 0;
    virtual void SetInt(const std::string& key, int value) = 0;
    virtual std::string GetString(const std::string& key) const = 0;
    virtual void SetString(const std::string& key, const std::string& value) = 0;
    virtual bool HasKey(const std::string& key) const = 0;
    virtual void DeleteKey(const std::string& key) = 0;
    // Several reads in a row may share one snapshot of the store (a read transaction); the
    // default does nothing. Writes are not allowed between the two.
    virtual void BeginReads() {}
    virtual void EndReads() {}
    // The account of the first write this store could not keep since it was opened ("" while
    // every write was kept).
    virtual std::string WriteFailure() const { return {}; }

    // The store the game uses; an in-memory one until the program installs another.
    static LocalSettings& Current();
    static void Install(std::unique_ptr<LocalSettings> settings);
};

// Settings kept in memory only (tests, throw-away runs).
class MemorySettings : public LocalSettings {
  public:
    int GetInt(const std::string& key) const override;
    void SetInt(const std::string& key, int value) override { m_ints[key] = value; }
    std::string GetString(const std::string& key) const override;
    void SetString(const std::string& key, const std::string& value) override {
        m_strings[key] = value;
    }
    bool HasKey(const std::string& key) const override;
    void DeleteKey(const std::string& key) override;

  private:
    std::map<std::string, int> m_ints;
    std::map<std::string, std::string> m_strings;
};

}  // namespace fs
