/*
 * Supplies the nicknames and pictures of the seats and converts avatars between pictures and text.
 * The local profile is read through two static source functions set from outside; an unset source
 * counts as empty text. Reading goes from Base64 to bytes to a picture, and a failure at any step
 * ends in the empty avatar. Writing shrinks the picture to the avatar square, encodes it as PNG
 * and then as Base64, with empty text on failure.
 */
#include "seats/AvatarNick.h"

#include <cassert>
#include <memory>
#include <optional>

#include "platform/engine/Base64.h"
#include "platform/engine/PictureCodec.h"
#include "platform/engine/Random.h"

namespace fs {

AvatarNick* AvatarNick::m_instance = nullptr;
// Static, so the profile's name and avatar text can be read even when no instance exists.
std::function<std::string()> AvatarNick::m_profileAvatarSource;
std::function<std::string()> AvatarNick::m_profileNicknameSource;

std::string AvatarNick::ProfileNickname() {
    return m_profileNicknameSource ? m_profileNicknameSource() : std::string();
}

namespace {

std::string ProfileAvatarText() {
    return AvatarNick::m_profileAvatarSource ? AvatarNick::m_profileAvatarSource() : std::string();
}

// The picture of avatar text, or nullopt when it does not decode.
std::optional<Picture> DecodeAvatarText(const std::string& avatar) {
    if (avatar.empty())
        return std::nullopt;
    std::optional<std::vector<std::uint8_t>> bytes = Base64Decode(avatar);
    if (!bytes)
        return std::nullopt;
    return DecodePicture(*bytes, "avatar");
}

}  // namespace

void AvatarNick::Awake() {
    // The latest instance to awake takes over, and bot numbering starts again at 1.
    m_instance = this;
    m_botCounter = 0;
}

void AvatarNick::OnDestroy() {
    // If a newer instance has already taken over, destroying the old one must not clear its
    // pointer.
    if (m_instance == this)
        m_instance = nullptr;
}

Sprite AvatarNick::GetEomji(int emojiID) const {
    if (m_emojies.empty())
        return nullptr;
    // An id outside the list gives the first picture: with five entries, both -1 and 7 do. The
    // sign is tested before the cast, which would turn -1 into a huge index.
    if (emojiID < 0 || static_cast<std::size_t>(emojiID) >= m_emojies.size()) {
        return m_emojies.front();
    }
    return m_emojies[static_cast<std::size_t>(emojiID)];
}

// Each call draws independently, so two seats can receive the same name. An empty pool stops at
// the assertion, or gives an empty name when assertions are compiled out.
std::string AvatarNick::GetNickname() const {
    assert(!m_nicks.empty() && "the nickname pool is content of the layout");
    if (m_nicks.empty())
        return {};
    return m_nicks[static_cast<std::size_t>(
        Random::Default().Range(0, static_cast<int>(m_nicks.size())))];
}

Sprite AvatarNick::GetAvatar() const {
    assert(!m_avatars.empty() && "the avatar pool is content of the layout");
    if (m_avatars.empty())
        return m_emptyAvatar;
    return m_avatars[static_cast<std::size_t>(
        Random::Default().Range(0, static_cast<int>(m_avatars.size())))];
}

std::string AvatarNick::GetBotNickname() {
    // Raised before use, so the first bot is "CPU 1". The names are unique until the next Awake.
    ++m_botCounter;
    return "CPU " + std::to_string(m_botCounter);
}

Sprite AvatarNick::GetPlayerAvatar() const {
    const std::string avatar = ProfileAvatarText();
    if (avatar.empty())
        return m_emptyAvatar;
    return GetPlayerAvatar(avatar);
}

// Decodes anew on each call and returns a fresh picture, so a caller needing it often should keep
// the result.
Sprite AvatarNick::GetPlayerAvatar(const std::string& avatar) const {
    std::optional<Picture> picture = DecodeAvatarText(avatar);
    if (!picture)
        return m_emptyAvatar;
    return std::make_shared<const Picture>(std::move(*picture));
}

// Falls back from the profile's picture to the empty avatar, and to empty text when that is
// missing too.
std::string AvatarNick::GetPlayerAvatarString() const {
    // Shrinking a 64 x 64 picture again changes nothing, so the decoded picture is encoded as is.
    std::optional<Picture> picture = DecodeAvatarText(ProfileAvatarText());
    if (picture)
        return EncodeAvatarText(*picture);
    if (!m_emptyAvatar)
        return {};
    return EncodeAvatarText(*m_emptyAvatar);
}

std::string AvatarNick::GetPlayerAvatarString(const Sprite& sprite) const {
    if (!sprite)
        return {};
    return EncodeAvatarText(*sprite);
}

std::string AvatarNick::TextureToString(const Sprite& texture) const {
    if (!texture)
        return {};
    // The duplicate is already shrunk by Resize, so it goes straight to the PNG encoder without a
    // second pass.
    Sprite copy = DuplicateTexture(*texture);
    if (!copy)
        return {};
    std::vector<std::uint8_t> png = EncodePng(*copy);
    if (png.empty())
        return {};
    return Base64Encode(png);
}

// Both sides are forced to kAvatarSide, so a picture that is not square is squeezed and not
// cropped. Null means that the source had no pixels.
Sprite AvatarNick::Resize(const Picture& source) {
    if (!HasPixels(source))
        return nullptr;
    return std::make_shared<const Picture>(
        ResizeNearest(source, kAvatarSide, kAvatarSide, source.name));
}

Sprite AvatarNick::DuplicateTexture(const Picture& source) {
    if (!HasPixels(source))
        return nullptr;
    // Pictures of this engine keep their pixels readable, so the copy is the picture itself.
    return Resize(source);
}

std::string AvatarNick::EncodeAvatarText(const Picture& picture) {
    Sprite shrunk = Resize(picture);
    if (!shrunk)
        return {};
    std::vector<std::uint8_t> png = EncodePng(*shrunk);
    if (png.empty())
        return {};
    return Base64Encode(png);
}

}  // namespace fs
