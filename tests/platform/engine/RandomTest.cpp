/*
 * Checks Random for repeatable seeded draws, range bounds and even spread, then the shared default
 * source. Fixed seeds make most of these tests give the same result on each run; the test of
 * unseeded sources relies on two 64-bit draws not colliding.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/engine/Random.h"

namespace fs {
namespace {

TEST(RandomSource, SameSeedSameDrawsOtherSeedOthers) {
    Random a(42), b(42), c(43);
    bool differ = false;
    for (int i = 0; i < 200; ++i) {
        std::uint32_t x = a.NextU32();
        EXPECT_EQ(x, b.NextU32());
        // The |= does not short-circuit, so c draws on each pass and stays in step with a and b.
        differ |= x != c.NextU32();
    }
    EXPECT_TRUE(differ);
}

TEST(RandomSource, SystemKeyedSourcesDiffer) {
    Random a, b;
    EXPECT_NE(a.NextU64(), b.NextU64());
}

TEST(RandomSource, RangesKeepTheirBounds) {
    Random r(7);
    for (int i = 0; i < 10000; ++i) {
        int v = r.Range(0, 52);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 52);
        float f = r.Range(0.5f, 1.5f);
        ASSERT_GE(f, 0.5f);
        ASSERT_LE(f, 1.5f);
        double d = r.NextDouble();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
    }
    // An empty range gives back its bound, although the upper bound of a whole-number range is
    // otherwise excluded.
    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(r.Range(30, 120) >= 30, true);
}

TEST(RandomSource, WholeNumbersAreUniform) {
    // Chi-square over 13 buckets: 12 degrees of freedom, 0.1% critical value 32.9.
    Random r(99);
    std::array<int, 13> counts{};
    const int n = 130000;
    for (int i = 0; i < n; ++i)
        counts[r.Range(0, 13)]++;
    // Each bucket should hold 130000 / 13 = 10000 draws.
    double expected = n / 13.0, chi = 0;
    for (int c : counts)
        chi += (c - expected) * (c - expected) / expected;
    EXPECT_LT(chi, 32.9);
}

TEST(RandomSource, DefaultCanBeSeededAndReseeded) {
    Random::SeedDefault(5);
    std::uint32_t first = Random::Default().NextU32();
    Random::SeedDefault(5);
    EXPECT_EQ(Random::Default().NextU32(), first);
    // The default source is shared by the process, so later users must not continue from the known
    // seed.
    Random::ReseedDefaultFromSystem();
}

}  // namespace
}  // namespace fs
