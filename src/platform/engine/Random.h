#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace fs {

// A uniform random source over a ChaCha20 key stream. The game's source is keyed from the
// operating system's CSPRNG, so no draw can be foreseen from earlier ones; a seeded source of
// the same kind serves tests and --seed runs.
class Random {
  public:
    // Keyed from the operating system.
    Random();
    // Keyed from `seed`: the same seed gives the same draws.
    explicit Random(std::uint64_t seed);

    std::uint32_t NextU32();
    std::uint64_t NextU64();
    // A whole number in [min, maxExclusive); min when the range is empty.
    int Range(int min, int maxExclusive);
    // A real number in [min, max], both bounds included.
    float Range(float min, float max);
    // A real number in [0, 1).
    double NextDouble();

    // The process-wide source the game draws from.
    static Random& Default();
    // Replaces the process-wide source with a seeded one (tests, --seed).
    static void SeedDefault(std::uint64_t seed);
    // Re-keys the process-wide source from the operating system.
    static void ReseedDefaultFromSystem();

  private:
    void Refill();
    // The draw of Range(int, int) past its first try (Lemire's method without bias).
    int RangeSlow(int min, std::uint32_t span, std::uint64_t m);

    std::array<unsigned char, 32> m_key{};
    std::uint64_t m_counter = 0;
    // Sixteen blocks of the key stream at a time: the stream is the same whatever the size, and
    // fewer, longer refills make it for less.
    std::array<unsigned char, 1024> m_buffer{};
    std::size_t m_pos = sizeof(m_buffer);
};

// The draws of every deal and decision: kept inline, the key stream refilled out of line.
inline std::uint32_t Random::NextU32() {
    if (m_pos + 4 > m_buffer.size())
        Refill();
    std::uint32_t v;
    std::memcpy(&v, m_buffer.data() + m_pos, 4);
    m_pos += 4;
    return v;
}

inline int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min)
        return min;
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(maxExclusive) - min);
    const std::uint64_t m = static_cast<std::uint64_t>(NextU32()) * span;
    if (static_cast<std::uint32_t>(m) < span)
        return RangeSlow(min, span, m);
    return min + static_cast<int>(m >> 32);
}

}  // namespace fs
