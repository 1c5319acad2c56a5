#pragma once

#include <array>
#include <cstdint>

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

    std::array<unsigned char, 32> m_key{};
    std::uint64_t m_counter = 0;
    std::array<unsigned char, 256> m_buffer{};
    std::size_t m_pos = sizeof(m_buffer);
};

}  // namespace fs
