#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/Messages.h"

namespace fs::protocol {

// A decoded message, or the reason the text is not one.
template <typename T>
struct Decoded {
    std::optional<T> message;
    std::string error;
    bool ok() const { return message.has_value(); }
};

// Turns messages into frames and back. Decoding never throws: anything that is not exactly a
// message of the protocol is an error value.
class Codec {
  public:
    virtual ~Codec() = default;
    virtual std::string Encode(const ClientMessage& message) const = 0;
    virtual std::string Encode(const ServerMessage& message) const = 0;
    virtual Decoded<ClientMessage> DecodeClient(std::string_view frame) const = 0;
    virtual Decoded<ServerMessage> DecodeServer(std::string_view frame) const = 0;
};

// The JSON codec, the protocol's encoding (docs/protocol.md).
std::unique_ptr<Codec> MakeJsonCodec();

}  // namespace fs::protocol
