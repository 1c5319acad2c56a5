#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/services/Signal.h"

namespace fs {

// Why values of the cloud store changed without this device writing them.
enum class CloudChangeReason {
    FromServer,      // another device (or process) of the account wrote them
    InitialSync,     // the first synchronisation after sign-in brought them
    QuotaViolation,  // the store dropped values to stay within its quota
    AccountChange,   // the signed-in account changed
};

// The reason's name as the log shows it ("FromServer", ...).
const char* CloudChangeReasonName(CloudChangeReason reason);

// The cloud key-value store of the signed-in player's account: bools, doubles and strings by
// key. A key never written (or written with another type) reads false, 0 or "". Writes are
// synchronous; notifications reach the game on the main thread, on a later frame than the call
// that caused them.
class CloudKeyValueStore {
  public:
    using ChangedKeys = std::optional<std::vector<std::string>>;

    virtual ~CloudKeyValueStore() = default;

    // Starts opening the store; the answer comes later through `initialised`.
    virtual void Initialise() = 0;

    virtual bool GetBool(const std::string& key) const = 0;
    virtual double GetDouble(const std::string& key) const = 0;
    virtual std::string GetString(const std::string& key) const = 0;
    // Each write returns once the value is kept; a failure is logged and the value is lost.
    virtual void SetBool(const std::string& key, bool value) = 0;
    virtual void SetDouble(const std::string& key, double value) = 0;
    virtual void SetString(const std::string& key, const std::string& value) = 0;

    // Initialisation finished: success flag.
    Signal<bool> initialised;
    // Values changed elsewhere: the reason and the changed keys (absent when unknown).
    Signal<CloudChangeReason, ChangedKeys> changedElsewhere;
};

inline const char* CloudChangeReasonName(CloudChangeReason reason) {
    switch (reason) {
        case CloudChangeReason::FromServer:
            return "FromServer";
        case CloudChangeReason::InitialSync:
            return "InitialSync";
        case CloudChangeReason::QuotaViolation:
            return "QuotaViolation";
        case CloudChangeReason::AccountChange:
            return "AccountChange";
    }
    return "Unknown";
}

}  // namespace fs
