#pragma once

#include <array>

#include "rules/Seat.h"

namespace fs {

class Scene;
class CardManager;
class GameManager;
class UIManager;
class AudioManager;
class AudioOutput;
class Player;
class SceneObject;

// The table of the scene: the managers, the four seats with their containers and fans, the card
// template, the deal's start point, the table places and the coin pile, as authored in the
// layout table. Built once per scene load.
struct TableScene {
    CardManager* cardManager = nullptr;
    GameManager* gameManager = nullptr;
    UIManager* uiManager = nullptr;
    AudioManager* audioManager = nullptr;
    std::array<Player*, kSeatCount> seats{};  // indexed by Index(seat)
    SceneObject* cardTemplate = nullptr;

    // Builds the table into `scene`; sounds go to `audio` (may be null).
    static TableScene Build(Scene& scene, AudioOutput* audio);
};

}  // namespace fs
