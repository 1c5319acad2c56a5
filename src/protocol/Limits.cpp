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

namespace {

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
