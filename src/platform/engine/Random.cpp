#include "platform/engine/Random.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>

namespace fs {

namespace {
void EnsureSodium() {
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        std::abort();
}
}  // namespace

Random::Random() {
    EnsureSodium();
    randombytes_buf(m_key.data(), m_key.size());
}

Random::Random(std::uint64_t seed) {
    EnsureSodium();
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(seed >> (8 * i));
    crypto_generichash(m_key.data(), m_key.size(), bytes, sizeof bytes, nullptr, 0);
}

void Random::Refill() {
    // The key stream of ChaCha20 (IETF variant) with a zero nonce; the block counter advances
    // with every refill. 2^32 blocks of 64 bytes are far more than a process draws; past them the
    // nonce carries the high bits so the stream never repeats.
    unsigned char nonce[crypto_stream_chacha20_ietf_NONCEBYTES] = {};
    std::uint32_t high = static_cast<std::uint32_t>(m_counter >> 32);
    std::memcpy(nonce, &high, sizeof high);
    std::memset(m_buffer.data(), 0, m_buffer.size());
    crypto_stream_chacha20_ietf_xor_ic(m_buffer.data(), m_buffer.data(), m_buffer.size(), nonce,
                                       static_cast<std::uint32_t>(m_counter), m_key.data());
    m_counter += m_buffer.size() / 64;
    m_pos = 0;
}

std::uint64_t Random::NextU64() {
    return (static_cast<std::uint64_t>(NextU32()) << 32) | NextU32();
}

int Random::RangeSlow(int min, std::uint32_t span, std::uint64_t m) {
    std::uint32_t low = static_cast<std::uint32_t>(m);
    std::uint32_t threshold = -span % span;
    while (low < threshold) {
        m = static_cast<std::uint64_t>(NextU32()) * span;
        low = static_cast<std::uint32_t>(m);
    }
    return min + static_cast<int>(m >> 32);
}

float Random::Range(float min, float max) {
    // 24 random bits over [0, 1], both ends reachable.
    float u = static_cast<float>(NextU32() >> 8) / static_cast<float>((1u << 24) - 1);
    return min + (max - min) * u;
}

double Random::NextDouble() {
    return static_cast<double>(NextU64() >> 11) * 0x1.0p-53;
}

namespace {
Random& Slot() {
    static Random source;
    return source;
}
}  // namespace

Random& Random::Default() {
    return Slot();
}

void Random::SeedDefault(std::uint64_t seed) {
    Slot() = Random(seed);
}

void Random::ReseedDefaultFromSystem() {
    Slot() = Random();
}

}  // namespace fs
