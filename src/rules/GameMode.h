/*
 * Names the game's modes and fixes the number of each.
 */
#pragma once

namespace fs {

enum class GameMode : int { Menu = 0, Offline = 1, Online = 2 };

}  // namespace fs
