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

// A store whose saved values could not be read when it was opened: it moved them aside and
// opened nothing in their place; or (busy) one that another copy of the game kept locked while
// it waited: nothing was read and nothing moved, and the store initialises by itself once the
// lock is let go.
struct CloudStoreDamage {
    bool damaged = false;
    std::string keptAs;  // where the unreadable values were kept (empty: they stay in place)
    bool busy = false;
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

    // Starts opening the store; the answer comes later through `initialised`. A store whose
    // saved values cannot be read fails (see Damage) and never replaces them by itself.
    virtual void Initialise() = 0;
    // After a failed initialisation that set damaged values aside: opens a new, empty store in
    // their place (the player's choice), answered through `initialised` like Initialise.
    virtual void InitialiseAfresh() { Initialise(); }
    // Why the last initialisation failed, when it was damage or a store held elsewhere.
    virtual CloudStoreDamage Damage() const { return {}; }

    // Writes between BeginWrites and EndWrites are kept all together or not at all (nested
    // pairs join the outer one). Reads in between see the writes. EndWrites tells whether the
    // outermost pair's writes were kept.
    virtual void BeginWrites() {}
    virtual bool EndWrites() { return true; }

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
