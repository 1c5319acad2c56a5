#pragma once

namespace fs {

class PointerInput;

// Hands the window's Escape, Enter and presses to the panel stack of the screens on show, top
// panel first.
void RouteInputToPanels(PointerInput& input);

}  // namespace fs
