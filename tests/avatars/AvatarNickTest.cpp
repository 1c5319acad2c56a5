#include "seats/AvatarNick.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "PictureFixtures.h"
#include "app/TableScene.h"
#include "app/content/AvatarContent.h"
#include "platform/engine/Base64.h"
#include "platform/engine/PictureCodec.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"

namespace fs {
namespace {

Sprite Share(Picture p) {
    return std::make_shared<const Picture>(std::move(p));
}

// The PNG header of avatar text: width, height, bit depth and colour type.
struct PngHeader {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colourType = 0;
};
PngHeader HeaderOf(const std::string& avatarText) {
    std::optional<std::vector<std::uint8_t>> png = Base64Decode(avatarText);
    PngHeader h;
    if (!png || png->size() < 26)
        return h;
    const auto u32 = [&](std::size_t at) {
        return (std::uint32_t{(*png)[at]} << 24) | (std::uint32_t{(*png)[at + 1]} << 16) |
               (std::uint32_t{(*png)[at + 2]} << 8) | std::uint32_t{(*png)[at + 3]};
    };
    h.width = u32(16);
    h.height = u32(20);
    h.depth = (*png)[24];
    h.colourType = (*png)[25];
    return h;
}

// One AvatarNick with the authored content, in a scene of its own.
class AvatarNickTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AvatarNick::m_profileAvatarSource = nullptr;
        m_scene.SetBuilder([](Scene& s) {
            s.CreateObject("Managers")->AddComponentWith<AvatarNick>(content::FillAvatarNick);
        });
        m_scene.Load();
        ASSERT_NE(AvatarNick::m_instance, nullptr);
    }
    void TearDown() override { AvatarNick::m_profileAvatarSource = nullptr; }

    AvatarNick& store() { return *AvatarNick::m_instance; }
    void SetProfileAvatar(std::string text) {
        AvatarNick::m_profileAvatarSource = [text = std::move(text)] { return text; };
    }

    Scene m_scene;
};

TEST_F(AvatarNickTest, CpuNamesCountFromOneInEachScene) {
    EXPECT_EQ(store().GetBotNickname(), "CPU 1");
    EXPECT_EQ(store().GetBotNickname(), "CPU 2");
    EXPECT_EQ(store().GetBotNickname(), "CPU 3");
    EXPECT_EQ(store().GetBotNickname(), "CPU 4");

    m_scene.RequestReload();
    m_scene.Frame(0.016);
    ASSERT_NE(AvatarNick::m_instance, nullptr);
    EXPECT_EQ(m_scene.reloadCount(), 1);
    EXPECT_EQ(store().GetBotNickname(), "CPU 1");
    EXPECT_EQ(store().GetBotNickname(), "CPU 2");
}

TEST_F(AvatarNickTest, TheTableSceneCarriesTheStoreWithItsContent) {
    Scene table;
    table.SetBuilder([](Scene& s) { TableScene::Build(s, nullptr); });
    table.Load();
    ASSERT_NE(AvatarNick::m_instance, nullptr);
    EXPECT_EQ(AvatarNick::m_instance->m_emptyAvatar, content::DefaultAvatar());
    EXPECT_EQ(AvatarNick::m_instance->m_cpuAvatar, content::CpuAvatar());
    EXPECT_EQ(AvatarNick::m_instance->GetBotAvatar(), content::CpuAvatar());
    EXPECT_EQ(AvatarNick::m_instance->m_emojies.size(), content::EmojiPictures().size());
    EXPECT_EQ(AvatarNick::m_instance->GetBotNickname(), "CPU 1");
}

TEST_F(AvatarNickTest, EmojiIdsOutsideTheListShowTheFirstPicture) {
    const std::vector<Sprite>& emoji = store().m_emojies;
    const int n = static_cast<int>(emoji.size());
    const std::pair<int, int> cases[] = {{0, 0}, {3, 3},     {n - 1, n - 1},
                                         {n, 0}, {n + 5, 0}, {-1, 0}};
    for (auto [id, shown] : cases)
        EXPECT_EQ(store().GetEomji(id), emoji[shown]) << id;

    store().m_emojies.clear();
    EXPECT_EQ(store().GetEomji(0), nullptr);
}

TEST_F(AvatarNickTest, PoolDrawsReachEveryEntry) {
    Random::SeedDefault(5);
    std::set<std::string> names;
    std::set<const Picture*> avatars;
    for (int i = 0; i < 3000; ++i) {
        names.insert(store().GetNickname());
        avatars.insert(store().GetAvatar().get());
    }
    EXPECT_EQ(names, std::set<std::string>(store().m_nicks.begin(), store().m_nicks.end()));
    EXPECT_EQ(avatars.size(), store().m_avatars.size());
    for (const Sprite& a : store().m_avatars)
        EXPECT_TRUE(avatars.count(a.get()));
    Random::ReseedDefaultFromSystem();
}

TEST_F(AvatarNickTest, PickedPictureBecomesA64SquarePngStretchedNearestNeighbour) {
    const Sprite picked = Share(test::Gradient(200, 100));
    const std::string text = store().TextureToString(picked);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);

    const PngHeader h = HeaderOf(text);
    EXPECT_EQ(h.width, 64u);
    EXPECT_EQ(h.height, 64u);
    EXPECT_EQ(h.depth, 8);
    EXPECT_EQ(h.colourType, 6);  // RGBA

    const Sprite shown = store().GetPlayerAvatar(text);
    ASSERT_NE(shown, store().m_emptyAvatar);
    EXPECT_EQ(shown->width, 64);
    EXPECT_EQ(shown->height, 64);
    EXPECT_EQ(shown->rgba, ResizeNearest(*picked, 64, 64).rgba);

    // A whole picture gives the same text by either encoder.
    EXPECT_EQ(store().GetPlayerAvatarString(picked), text);
}

TEST_F(AvatarNickTest, ReaderShowsAnyPngOrJpegAtItsOwnSize) {
    const Sprite png = store().GetPlayerAvatar(Base64Encode(EncodePng(test::Gradient(100, 30))));
    EXPECT_EQ(png->width, 100);
    EXPECT_EQ(png->height, 30);
    const Sprite jpeg =
        store().GetPlayerAvatar(Base64Encode(test::EncodeJpeg(test::Gradient(48, 20))));
    ASSERT_NE(jpeg, store().m_emptyAvatar);
    EXPECT_EQ(jpeg->width, 48);
}

TEST_F(AvatarNickTest, UnreadableAvatarTextShowsTheDefaultAvatar) {
    const std::vector<std::uint8_t> png = EncodePng(test::Gradient(64, 64));
    const std::string text = Base64Encode(png);
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"not base64", "this is not an avatar"},
        {"base64 with a line break", text.substr(0, 40) + "\n" + text.substr(40)},
        {"over 1 MiB", std::string(kMaxBase64TextBytes + 4, 'A')},
        {"garbage bytes", Base64Encode(std::vector<std::uint8_t>(300, 0x5A))},
        {"header claiming 5000 x 5000", Base64Encode(test::PngHeaderOnly(5000, 5000))},
        {"truncated png", Base64Encode(std::vector<std::uint8_t>(png.begin(), png.begin() + 60))},
        {"bmp", Base64Encode(test::EncodeBmp(test::Gradient(8, 8)))},
        {"64 x 64 with 4 MiB of data beyond its rows",
         Base64Encode(test::MakePng(test::Gradient(64, 64), false, std::size_t{4} << 20))},
        {"well-formed but 4097 wide",
         Base64Encode(EncodePng(test::Gradient(kMaxDecodedPictureSide + 1, 2)))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store().GetPlayerAvatar(c.text), store().m_emptyAvatar) << c.what;
        SetProfileAvatar(c.text);
        EXPECT_EQ(store().GetPlayerAvatar(), store().m_emptyAvatar) << c.what;
    }
}

TEST_F(AvatarNickTest, PlayerWithoutAPictureShowsAndSendsTheDefaultAvatar) {
    const std::string expected =
        Base64Encode(EncodePng(ResizeNearest(*store().m_emptyAvatar, 64, 64)));
    // No profile source at all, then an empty profile text, then text that does not decode.
    EXPECT_EQ(store().GetPlayerAvatar(), store().m_emptyAvatar);
    EXPECT_EQ(store().GetPlayerAvatarString(), expected);
    for (const char* text : {"", "%%%"}) {
        SetProfileAvatar(text);
        EXPECT_EQ(store().GetPlayerAvatar(), store().m_emptyAvatar) << text;
        EXPECT_EQ(store().GetPlayerAvatarString(), expected) << text;
    }
    const PngHeader h = HeaderOf(expected);
    EXPECT_EQ(h.width, 64u);
    EXPECT_EQ(h.height, 64u);
}

TEST_F(AvatarNickTest, ProfilePictureIsShownAndSentAsItsOwnAvatarText) {
    const std::string text = store().TextureToString(Share(test::Gradient(90, 120)));
    SetProfileAvatar(text);
    const Sprite shown = store().GetPlayerAvatar();
    ASSERT_NE(shown, store().m_emptyAvatar);
    EXPECT_EQ(shown->width, 64);
    EXPECT_EQ(store().GetPlayerAvatarString(), text);

    // Avatar text of a larger picture, as other devices may send, is shrunk before sending.
    SetProfileAvatar(Base64Encode(EncodePng(test::Gradient(128, 128))));
    EXPECT_EQ(HeaderOf(store().GetPlayerAvatarString()).width, 64u);
}

TEST_F(AvatarNickTest, PicturesWithoutReadablePixelsEncodeAsEmptyText) {
    EXPECT_EQ(store().TextureToString(nullptr), "");
    EXPECT_EQ(store().TextureToString(NamedSprite("card back")), "");
    EXPECT_EQ(store().GetPlayerAvatarString(nullptr), "");
    EXPECT_EQ(store().GetPlayerAvatarString(NamedSprite("card back")), "");
    EXPECT_EQ(AvatarNick::Resize(*NamedSprite("x")), nullptr);
    EXPECT_EQ(AvatarNick::DuplicateTexture(*NamedSprite("x")), nullptr);
}

}  // namespace
}  // namespace fs
