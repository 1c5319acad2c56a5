#pragma once

#include <string>
#include <string_view>

#include "protocol/Types.h"

namespace fs::protocol {

// A `call` read straight from its frame, for relaying without decoding its arguments: views
// into the frame.
struct CallFrame {
    std::string_view method;
    std::string_view args;  // the arguments' JSON array, exactly as the codec writes it
    Target target = Target::All;
    int actor = 0;  // the receiver, for Target::Actor
};

// Reads `frame` as a well-formed `call` whose method and arguments are already in the codec's
// compact form (no white space inside the arguments, strings escaped as the codec escapes
// them) and which holds no field but t, method, args, target and actor. False for anything
// else: every other message, every malformed frame and every call in another form, which the
// codec's full decoder then takes, so that the outcome never depends on which path read it.
bool ScanCall(std::string_view frame, CallFrame& call);

// Appends the start of the `rpc` frame the codec writes for `method` called with `args` (a
// JSON array in compact form, as ScanCall gives it); StampSender completes it with the
// sender's actor number.
std::size_t AppendRpcHead(std::string& out, std::string_view method, std::string_view args);
void StampSender(std::string& out, int sender);

}  // namespace fs::protocol
