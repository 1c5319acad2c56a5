// Rooms: the bot fill, custom rooms, passwords, cancelling and late joiners.
#include "online/OnlineFixture.h"
#include "online/PlayerMultiplayer.h"
#include "seats/PlayerAI.h"

namespace fs::test {
namespace {
}  // namespace
}  // namespace fs::test
