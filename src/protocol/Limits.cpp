/*
 * Measures names and property values against a Limits, and checks that a Limits is consistent in
 * itself. Each Check function returns an empty string on success or the reason for the refusal,
 * and stops at the first test that fails. Sizes are counted in two ways: ValueBytes counts raw
 * text for the bound on one value, while the WireBytes overloads count the JSON form with its
 * quotes, escapes and separators.
 */
#include "protocol/Limits.h"

namespace fs::protocol {

std::string CheckName(const Limits& limits, const std::string& what, std::string_view name,
                      bool allowEmpty) {
    if (name.empty() && !allowEmpty)
        return what + " is empty";
    if (name.size() > limits.maxNameBytes) {
        return what + " longer than " + std::to_string(limits.maxNameBytes) + " bytes";
    }
    return {};
}

// The extra byte per array element makes empty texts count too, so a long array of them cannot
// measure as zero: {"ab", ""} gives 3 + 1 = 4.
std::size_t ValueBytes(const Value& value) {
    if (const auto* s = std::get_if<std::string>(&value))
        return s->size();
    if (const auto* a = std::get_if<std::vector<std::string>>(&value)) {
        std::size_t n = 0;
        for (const std::string& s : *a)
            n += s.size() + 1;
        return n;
    }
    return 8;
}

std::size_t WireBytes(const std::string& text) {
    std::size_t n = 2;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' ||
            c == '\t') {
            n += 2;
        } else if (c < 0x20) {
            n += 6;
        } else {
            n += 1;
        }
    }
    return n;
}

std::size_t WireBytes(const Value& value) {
    if (const auto* s = std::get_if<std::string>(&value))
        return WireBytes(*s);
    if (const auto* a = std::get_if<std::vector<std::string>>(&value)) {
        // Two brackets and a comma per element. The last element has no comma, so a non-empty
        // array counts one byte too many, never too few.
        std::size_t n = 2;
        for (const std::string& s : *a)
            n += WireBytes(s) + 1;
        return n;
    }
    return 20;  // the longest whole number
}

// An upper bound, since numbers count at their longest: {"a":5} gives 2 + 3 + 1 + 20 + 1 = 27 but
// encodes in 7.
std::size_t WireBytes(const Properties& props) {
    std::size_t n = 2;
    for (const auto& [k, v] : props)
        n += WireBytes(k) + 1 + WireBytes(v) + 1;
    return n;
}

std::size_t SnapshotOverheadBytes(const Limits& limits) {
    // Per player: actor, 32-digit user id, an escaped name and the field names; then the
    // room's name, lobby_props and flags.
    const std::size_t name = 6 * limits.maxNameBytes + 2;
    // The factor 6 above covers a name made only of control bytes. With the defaults, name is 386
    // and the sum is 4 * 514 + 386 + 32 * 387 + 256 = 15082.
    return 4 * (name + 128) + name + limits.maxProperties * (name + 1) + 256;
}

std::string CheckLimits(const Limits& limits) {
    // A joiner receives its snapshot and the buffered calls at once; a room list may be
    // waiting in its queue too.
    const std::size_t joinBytes = limits.maxRoomPropsBytes + 4 * limits.maxPlayerPropsBytes +
                                  limits.maxBufferedBytes + SnapshotOverheadBytes(limits);
    // With the defaults this is 670442 + 131072 = 801514, below the queue's 1048576.
    if (joinBytes + limits.maxListBytes > limits.maxQueuedBytes) {
        return "room properties (" + std::to_string(limits.maxRoomPropsBytes) +
               "), four players' properties (" + std::to_string(limits.maxPlayerPropsBytes) +
               " each), buffered calls (" + std::to_string(limits.maxBufferedBytes) +
               ") and a room list (" + std::to_string(limits.maxListBytes) +
               ") must fit the outgoing queue (" + std::to_string(limits.maxQueuedBytes) + ")";
    }
    if (limits.maxListedBytes > limits.maxListBytes)
        return "the listed bytes of one room must fit one room list";
    if (limits.relayBurstBytes < static_cast<double>(limits.maxMessageBytes))
        return "the relay burst of a member must hold its largest message";
    return {};
}

namespace {

// A null value means there is only a key to check.
std::string CheckEntry(const Limits& limits, const std::string& key, const Value* value) {
    if (auto e = CheckName(limits, "property name", key); !e.empty())
        return e;
    if (value && ValueBytes(*value) > limits.maxValueBytes) {
        return "property '" + key + "' longer than " + std::to_string(limits.maxValueBytes) +
               " bytes";
    }
    return {};
}

}  // namespace

std::string CheckProperties(const Limits& limits, const Properties& props) {
    if (props.size() > limits.maxProperties)
        return "too many properties";
    for (const auto& [k, v] : props) {
        if (auto e = CheckEntry(limits, k, &v); !e.empty())
            return e;
    }
    return {};
}

// An entry without a value has only its key checked. The count bounds the entries of this one set
// of changes, not the properties that result from applying them.
std::string CheckChanges(const Limits& limits, const PropertyChanges& changes) {
    if (changes.size() > limits.maxProperties)
        return "too many properties";
    for (const auto& [k, v] : changes) {
        if (auto e = CheckEntry(limits, k, v ? &*v : nullptr); !e.empty())
            return e;
    }
    return {};
}

}  // namespace fs::protocol
