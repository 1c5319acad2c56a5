#pragma once

// A card header that reaches up to the seats: the include check must refuse it.
#include "seats/Player.h"
