#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fs {

// An RGBA8 picture. Authored pictures (card faces, the card back) may carry only a name that the
// window backend draws from; pictures made at run time (avatars) carry pixels.
struct Picture {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

using Sprite = std::shared_ptr<const Picture>;

// A named picture without pixels.
inline Sprite NamedSprite(std::string name) {
    auto p = std::make_shared<Picture>();
    p->name = std::move(name);
    return p;
}

}  // namespace fs
