#pragma once

#include <string>

#include "platform/engine/Picture.h"

namespace fs {

// Writes the picture as a PNG file at `path`; false with `error` set when it cannot.
bool WritePngFile(const std::string& path, const Picture& picture, std::string* error);

// A capture's file name: a three-digit number, a hyphen and the name with every character
// other than letters, digits, '-' and '_' replaced by '_' (so a name never leaves the folder):
// CaptureFileName(3, "MainMenu") is "003-MainMenu.png".
std::string CaptureFileName(int number, const std::string& name);

}  // namespace fs
