#include "app/content/AvatarContent.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/engine/PictureCodec.h"
#include "seats/AvatarNick.h"

namespace fs {
namespace {

// Every authored picture has pixels, is square, at least 64 wide, and is not blank.
void ExpectDrawn(const Sprite& p) {
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(HasPixels(*p)) << p->name;
    EXPECT_EQ(p->width, p->height) << p->name;
    EXPECT_GE(p->width, AvatarNick::kAvatarSide) << p->name;
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < p->rgba.size(); i += 4) {
        colours.insert(std::uint32_t{p->rgba[i]} << 24 | std::uint32_t{p->rgba[i + 1]} << 16 |
                       std::uint32_t{p->rgba[i + 2]} << 8 | p->rgba[i + 3]);
    }
    EXPECT_GE(colours.size(), 3u) << p->name;
}

TEST(AvatarContent, PoolsHaveTheirSizesAndDistinctNames) {
    const std::vector<std::string>& nicks = content::NicknamePool();
    EXPECT_GE(nicks.size(), 40u);
    EXPECT_EQ(std::set<std::string>(nicks.begin(), nicks.end()).size(), nicks.size());
    for (const std::string& n : nicks) {
        EXPECT_FALSE(n.empty());
        EXPECT_NE(n.rfind("CPU", 0), 0u) << n;  // never mistaken for a computer player
    }

    std::set<std::string> names;
    std::size_t pictures = 0;
    const auto add = [&](const Sprite& p) {
        ExpectDrawn(p);
        names.insert(p->name);
        ++pictures;
    };
    EXPECT_GE(content::AvatarPool().size(), 12u);
    EXPECT_GE(content::EmojiPictures().size(), 8u);
    for (const Sprite& p : content::AvatarPool())
        add(p);
    for (const Sprite& p : content::EmojiPictures())
        add(p);
    add(content::CpuAvatar());
    add(content::DefaultAvatar());
    EXPECT_EQ(names.size(), pictures);  // every picture named, no name twice
}

TEST(AvatarContent, IsDrawnOnceAndSharedByEveryLoad) {
    EXPECT_EQ(content::AvatarPool()[0], content::AvatarPool()[0]);
    EXPECT_EQ(content::EmojiPictures().front(), content::EmojiPictures().front());
}

TEST(AvatarContent, EveryPoolAvatarTravelsAsAvatarText) {
    // The master sends a pool avatar to the other devices as text (bot information).
    AvatarNick store;
    content::FillAvatarNick(store);
    for (const Sprite& p : store.m_avatars) {
        const std::string text = store.GetPlayerAvatarString(p);
        ASSERT_FALSE(text.empty()) << p->name;
        const Sprite back = store.GetPlayerAvatar(text);
        ASSERT_NE(back, store.m_emptyAvatar) << p->name;
        EXPECT_EQ(back->rgba, ResizeNearest(*p, 64, 64).rgba) << p->name;
    }
}

}  // namespace
}  // namespace fs
