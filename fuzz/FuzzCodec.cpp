// The protocol's JSON codec on arbitrary frames, read as a client frame and as a server frame.
// Decoding never throws; whatever decodes encodes to a frame that decodes again, and encoding
// is a fixed point from there on (decode(encode(m)) encodes to the same text).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "protocol/Codec.h"

namespace {

template <typename Decode>
void CheckRoundTrip(std::string_view frame, Decode decode) {
    auto first = decode(frame);
    if (!first.ok()) {
        FUZZ_CHECK(!first.error.empty());
        return;
    }
    static const auto codec = fs::protocol::MakeJsonCodec();
    std::string encoded = codec->Encode(*first.message);
    auto second = decode(encoded);
    FUZZ_CHECK(second.ok());
    FUZZ_CHECK(second.message->index() == first.message->index());
    FUZZ_CHECK(codec->Encode(*second.message) == encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto codec = fs::protocol::MakeJsonCodec();
    std::string_view frame(reinterpret_cast<const char*>(data), size);
    CheckRoundTrip(frame, [](std::string_view f) { return codec->DecodeClient(f); });
    CheckRoundTrip(frame, [](std::string_view f) { return codec->DecodeServer(f); });
    return 0;
}
