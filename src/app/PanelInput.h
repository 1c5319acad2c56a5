#pragma once

namespace fs {

class PointerInput;

// Hands the window's Escape, Enter and presses to the panel stack of the screens on show, top
// panel first, and answers every click of a button or switch with the button sound.
void RouteInputToPanels(PointerInput& input);

}  // namespace fs
