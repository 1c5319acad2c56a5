// The account messages' codec on arbitrary frames, read as a request and as a reply. Decoding
// never throws; whatever decodes encodes to a frame that decodes again, and encoding is a fixed
// point from there on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "protocol/AccountCodec.h"

namespace {

template <typename Decode>
void CheckRoundTrip(std::string_view frame, Decode decode) {
    auto first = decode(frame);
    if (!first)
        return;  // not an account message at all
    if (!first->ok()) {
        FUZZ_CHECK(!first->error.empty());
        return;
    }
    const std::string encoded = fs::protocol::EncodeAccount(*first->message);
    auto second = decode(encoded);
    FUZZ_CHECK(second && second->ok());
    FUZZ_CHECK(second->message->index() == first->message->index());
    FUZZ_CHECK(fs::protocol::EncodeAccount(*second->message) == encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view frame(reinterpret_cast<const char*>(data), size);
    CheckRoundTrip(frame, [](std::string_view f) { return fs::protocol::DecodeAccountRequest(f); });
    CheckRoundTrip(frame, [](std::string_view f) { return fs::protocol::DecodeAccountReply(f); });
    return 0;
}
