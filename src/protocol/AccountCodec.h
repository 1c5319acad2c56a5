#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "protocol/AccountMessages.h"
#include "protocol/Codec.h"

namespace fs::protocol {

// The JSON form of the account messages (docs/protocol.md). Decoding never throws.
std::string EncodeAccount(const AccountRequest& request);
std::string EncodeAccount(const AccountReply& reply);
// nullopt when the frame is not an account request at all (another message type, or not a
// JSON object); otherwise the request or the reason it is malformed.
std::optional<Decoded<AccountRequest>> DecodeAccountRequest(std::string_view frame);
std::optional<Decoded<AccountReply>> DecodeAccountReply(std::string_view frame);

}  // namespace fs::protocol
