#pragma once

#include <functional>

namespace fs {

// Hands a task to the game's main thread, to run on a later frame (Scene::Post in the game).
// May be called from any thread.
using PostToMain = std::function<void(std::function<void()>)>;

}  // namespace fs
