#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Picture.h"

namespace fs {

// The store of the pictures and names a seat can show: the default and computer-player
// avatars, the pools that bots posing as persons draw from, the emoji pictures and the counter
// behind the computer players' names. It also turns pictures into avatar text and back: the
// Base64 text of a 64 x 64 RGBA PNG. Encoders give "" and decoders the default avatar instead
// of failing.
class AvatarNick : public Behaviour {
  public:
    static constexpr int kAvatarSide = 64;

    static AvatarNick* m_instance;

    // Content of the layout.
    Sprite m_emptyAvatar;
    Sprite m_cpuAvatar;
    std::vector<Sprite> m_avatars;
    std::vector<std::string> m_nicks;
    std::vector<Sprite> m_emojies;
    // CPU names handed out since the scene started.
    int m_botCounter = 0;

    // Where the profile's avatar text comes from (the profile cache); unset reads as "" (no
    // picture). Lives for the whole process, like the cache.
    static std::function<std::string()> m_profileAvatarSource;
    // Where the profile's nickname comes from (the profile cache); unset reads as "".
    static std::function<std::string()> m_profileNicknameSource;
    // The profile's nickname, from m_profileNicknameSource.
    static std::string ProfileNickname();

    // The emoji picture with this id; ids outside the list give the first picture (null when
    // the list is empty).
    Sprite GetEomji(int emojiID) const;
    // A nickname drawn uniformly from the pool.
    std::string GetNickname() const;
    // An avatar drawn uniformly from the pool.
    Sprite GetAvatar() const;
    // "CPU " followed by 1, 2, 3 ... in the order of calls since the scene started.
    std::string GetBotNickname();
    Sprite GetBotAvatar() const { return m_cpuAvatar; }
    // The profile's picture; the default avatar when it has none or it does not decode.
    Sprite GetPlayerAvatar() const;
    // The picture of avatar text, at its own size; the default avatar when the text is empty,
    // not Base64, over 1 MiB, or not a PNG or JPEG within 4096 x 4096.
    Sprite GetPlayerAvatar(const std::string& avatar) const;
    // Avatar text of the profile's picture, or of the default avatar when it has none; "" if
    // encoding fails.
    std::string GetPlayerAvatarString() const;
    // Avatar text of any picture; "" when it has no readable pixels or encoding fails.
    std::string GetPlayerAvatarString(const Sprite& sprite) const;
    // Avatar text of a picked picture; "" when it has no readable pixels or encoding fails.
    std::string TextureToString(const Sprite& texture) const;

    // A new 64 x 64 picture resampled from `source` with nearest-neighbour sampling, stretched
    // to the square; null when `source` has no readable pixels.
    static Sprite Resize(const Picture& source);
    // A readable copy of `source`, shrunk by Resize; null when `source` has no readable pixels.
    static Sprite DuplicateTexture(const Picture& source);

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    // Base64 of the PNG of Resize(picture); "" on any failure.
    static std::string EncodeAvatarText(const Picture& picture);
};

}  // namespace fs
