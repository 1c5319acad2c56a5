#pragma once

#include <string>

namespace fs::content {

// The how-to-play screen: the real rules of the game.
const std::string& HowToPlayText();
// The privacy policy: what the game stores and where.
const std::string& PrivacyPolicyText();

}  // namespace fs::content
