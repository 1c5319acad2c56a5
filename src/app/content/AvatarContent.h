#pragma once

#include <string>
#include <vector>

#include "platform/engine/Picture.h"

namespace fs {

class AvatarNick;

// The authored pictures and names of the avatar store, drawn by code once per process and
// shared by every scene load.
namespace content {

inline constexpr int kAvatarPictureSide = 128;
inline constexpr int kEmojiPictureSide = 128;

// Nicknames for bots that pose as persons.
const std::vector<std::string>& NicknamePool();
// Avatars for bots that pose as persons.
const std::vector<Sprite>& AvatarPool();
// The avatar of computer players.
const Sprite& CpuAvatar();
// The avatar of a player without a picture.
const Sprite& DefaultAvatar();
// The emoji pictures; an emoji's id is its index, so the order is part of the wire format.
const std::vector<Sprite>& EmojiPictures();

// Hands the content to a new AvatarNick (before its Awake, as the layout does).
void FillAvatarNick(AvatarNick& store);

}  // namespace content
}  // namespace fs
