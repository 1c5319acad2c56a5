// FNV-1a over the bytes of plain values and strings (a string with its length first, so that
// two strings never hash as one): a cheap signature of what a frame draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fs {

struct Fnv {
    std::uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    template <typename T>
    void Add(const T& v) {
        Bytes(&v, sizeof v);
    }
    void Add(const std::string& s) {
        Add(s.size());
        Bytes(s.data(), s.size());
    }
};

}  // namespace fs
