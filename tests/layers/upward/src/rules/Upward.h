#pragma once

// A rule that reaches for the scene: the check must name it.
#include "match/GameManager.h"
