/*
 * Checks Base64 text, nearest-pixel resizing and the PNG and JPEG codec against known values and
 * files built in memory. Pictures come from the Gradient fixture, whose bytes follow from the
 * position, so a test can work out the pixel it expects. Many refusal tests start from a valid
 * file, alter it and expect an empty result from DecodePicture. Two of them also bound memory, one
 * through the peak of the process and one through allocation hooks; both measures are shared by
 * the whole process, so they are read or reset just before decoding.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PictureFixtures.h"
#include "platform/engine/Base64.h"
#include "platform/engine/PictureCodec.h"

namespace fs {
namespace {

// Takes the length from the view, so file contents held in a std::string keep their NUL bytes,
// while a literal would end at its first one.
std::vector<std::uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    // The last case regroups ff fe fd into the six-bit values 63, 63, 59 and 61, which are the
    // characters / / 7 9.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& [plain, text] : cases) {
        EXPECT_EQ(Base64Encode(Bytes(plain)), text);
        std::optional<std::vector<std::uint8_t>> back = Base64Decode(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, Bytes(plain)) << text;
    }
}

TEST(Base64, RefusesAnythingButCanonicalPaddedText) {
    // Zh== has the right shape, but h is 33, binary 100001, and its low four bits lie beyond the
    // one decoded byte; canonical text has zeros there, as in Zg==. Zm9= likewise leaves two bits
    // over that are not zero.
    for (const char* text : {"Zg", "Zg=", "Zm9v\n", " Zm9v", "Zm9v YmFy", "Zm-v", "Zm_v",
                             "Zh==", "Zm9=", "====", "Zg==Zg==", "not base64!!",
                             // bytes above 0x7f, which the underlying decoder took for letters
                             "\xc8/+/", "A\xc8+/", "AAE\xc8", "Zm9v\xc8\xc8\xc8\xc8"}) {
        EXPECT_FALSE(Base64Decode(text)) << '"' << text << '"';
    }
}

TEST(Base64, RefusesTextOverOneMebibyteAndTakesItUpToThere) {
    const std::string limit(kMaxBase64TextBytes, 'A');  // a multiple of 4: valid text
    EXPECT_TRUE(Base64Decode(limit));
    // Four more characters keep the length a multiple of 4, so only the size can be the reason for
    // refusal.
    EXPECT_FALSE(Base64Decode(limit + "AAAA"));
}

TEST(ResizeNearest, TakesThePixelUnderEachTargetCentre) {
    const Picture src = test::Gradient(200, 100);
    const Picture out = ResizeNearest(src, 64, 64);
    ASSERT_EQ(out.width, 64);
    ASSERT_EQ(out.height, 64);
    // Target centre (x + 0.5) * 200 / 64 lands on source column floor of that, likewise rows.
    const std::pair<int, int> samples[] = {{0, 0}, {63, 63}, {1, 0}, {31, 17}, {10, 50}};
    for (auto [x, y] : samples) {
        // Column 0 maps to 0.5 * 3.125 = 1.56, so source column 1, and column 63 to 198.4, so 198:
        // the outermost source columns are not sampled.
        const int sx = static_cast<int>((x + 0.5) * 200 / 64);
        const int sy = static_cast<int>((y + 0.5) * 100 / 64);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(out.rgba[(y * 64 + x) * 4 + c], src.rgba[(sy * 200 + sx) * 4 + c])
                << x << "," << y;
        }
    }
}

TEST(ResizeNearest, EnlargesByRepeatingPixelsAndKeepsTheSameSizeAsIs) {
    const Picture src = test::Gradient(2, 1);
    const Picture big = ResizeNearest(src, 4, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Target columns 0 to 3 read source columns 0, 0, 1, 1, and both rows read row 0.
            // Comparing the first channel is enough, since Gradient stores the column there.
            EXPECT_EQ(big.rgba[(y * 4 + x) * 4], src.rgba[(x / 2) * 4]) << x << "," << y;
        }
    }
    const Picture same = test::Gradient(64, 64);
    EXPECT_EQ(ResizeNearest(same, 64, 64).rgba, same.rgba);
}

TEST(PictureCodec, PngKeepsEveryByteOfAnRgbaPicture) {
    const Picture src = test::Gradient(37, 21);
    const std::vector<std::uint8_t> png = EncodePng(src);
    ASSERT_FALSE(png.empty());
    std::optional<Picture> back = DecodePicture(png, "back");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "back");
    EXPECT_EQ(back->width, 37);
    EXPECT_EQ(back->height, 21);
    EXPECT_EQ(back->rgba, src.rgba);
}

TEST(PictureCodec, DecodesJpegAtItsOwnSize) {
    const std::vector<std::uint8_t> jpeg = test::EncodeJpeg(test::Gradient(40, 30));
    std::optional<Picture> back = DecodePicture(jpeg);
    ASSERT_TRUE(back);
    // JPEG is lossy, so only the size is compared, not the pixels. The buffer still has four bytes
    // a pixel, although the file carries no alpha.
    EXPECT_EQ(back->width, 40);
    EXPECT_EQ(back->height, 30);
    EXPECT_EQ(back->rgba.size(), 40u * 30u * 4u);
}

TEST(PictureCodec, NamedPictureWithoutPixelsDoesNotEncode) {
    EXPECT_TRUE(EncodePng(*NamedSprite("card back")).empty());
}

TEST(PictureCodec, DecodingIsBoundedAndRefusesWhatIsNotAWholePngOrJpeg) {
    const std::vector<std::uint8_t> png = EncodePng(test::Gradient(16, 16));
    const std::vector<std::uint8_t> jpeg = test::EncodeJpeg(test::Gradient(16, 16));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The BMP is a complete picture and is refused for its format. Cutting 20 bytes from the PNG
    // removes the 12-byte IEND chunk and 8 bytes of what stands before it, so the image data is
    // damaged too.
    const Case cases[] = {
        {"nothing", {}},
        {"garbage", Bytes("definitely not a picture, just some words")},
        {"header claiming 5000 x 5000", test::PngHeaderOnly(5000, 5000)},
        {"header claiming 64 x 64 without data", test::PngHeaderOnly(64, 64)},
        {"signature only", {png.begin(), png.begin() + 8}},
        {"truncated png", {png.begin(), png.begin() + static_cast<long>(png.size() / 2)}},
        {"truncated jpeg", {jpeg.begin(), jpeg.begin() + 20}},
        {"png without its last bytes", {png.begin(), png.end() - 20}},
        {"bmp", test::EncodeBmp(test::Gradient(16, 16))},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(DecodePicture(c.bytes)) << c.what;
}

TEST(PictureCodec, WellFormedPictureOverTheSideLimitIsRefused) {
    // Real, complete files: only their size decides.
    EXPECT_TRUE(DecodePicture(EncodePng(test::Gradient(kMaxDecodedPictureSide, 1))));
    // The other side is 1 here, so the pixel count stays small and the limit must hold for width
    // and height separately.
    EXPECT_FALSE(DecodePicture(EncodePng(test::Gradient(kMaxDecodedPictureSide + 1, 1))));
    EXPECT_FALSE(DecodePicture(EncodePng(test::Gradient(1, kMaxDecodedPictureSide + 1))));
}

TEST(PictureCodec, PngDataBeyondItsRowsIsRefusedBeforeDecoding) {
    // A small header over a large inflate: the rows of 16 x 16 followed by 4 MiB of zeros.
    const Picture src = test::Gradient(16, 13);
    // The 16 x 13 picture inflates to 845 bytes when plain, 13 rows of 1 + 64, and to 858 when
    // interlaced, because the passes hold 26 rows, each with its own filter byte. The expected
    // length must therefore follow the interlace flag for a single extra byte to be noticed.
    // Decoding the file without extra bytes first shows that the handmade PNG is otherwise valid.
    for (bool interlaced : {false, true}) {
        std::optional<Picture> plain = DecodePicture(test::MakePng(src, interlaced));
        ASSERT_TRUE(plain) << interlaced;
        EXPECT_EQ(plain->rgba, src.rgba) << interlaced;
        EXPECT_FALSE(DecodePicture(test::MakePng(src, interlaced, 1))) << interlaced;
        EXPECT_FALSE(DecodePicture(test::MakePng(src, interlaced, std::size_t{4} << 20)))
            << interlaced;
    }
}

// Peak resident memory of this process so far, in bytes.
long PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kibibytes. It is a high-water mark, so the difference of two
    // readings is the growth beyond the earlier peak.
    return usage.ru_maxrss * 1024L;
}

TEST(PictureCodec, ASecondHeaderCannotSizeTheCheckOfTheData) {
    // A 1 x 1 PNG with a second header of 8000 x 8000 after the first: the decoder reads the
    // first, so the check of the image data must not allocate the rows of the second (256 MB).
    std::vector<std::uint8_t> png = EncodePng(test::Gradient(1, 1));
    const std::uint8_t second[] = {0, 0,    0,    13, 'I', 'H', 'D', 'R', 0, 0, 0x1f, 0x40, 0,
                                   0, 0x1f, 0x40, 8,  6,   0,   0,   0,   0, 0, 0,    0};
    // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, body 13, CRC 4), so the
    // insertion point is right behind the first header.
    png.insert(png.begin() + 8 + 25, std::begin(second), std::end(second));
    const long before = PeakResidentBytes();
    EXPECT_FALSE(DecodePicture(png));
    // 64 MiB leaves room for ordinary growth but is far below the 256 MB that the second header
    // would ask for.
    EXPECT_LT(PeakResidentBytes() - before, 64L << 20);
}

// The largest single allocation since the last Reset, seen through AddressSanitizer's hooks
// (absent from a build without it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*,
                                                                  std::size_t),
                                                         void (*)(const volatile void*))
    __attribute__((weak));
// Atomic because the hook runs on whichever thread allocates.
std::atomic<std::size_t> g_largestAllocation{0};
// Installs the hook on the first call only, and clears the maximum on every call so that earlier
// allocations do not count. The weak symbol is null without the sanitizer, and the && then stops
// before calling it; the result is false and the caller has to skip its check.
bool WatchAllocations() {
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks &&
        __sanitizer_install_malloc_and_free_hooks(
            [](const volatile void*, std::size_t size) {
                std::size_t seen = g_largestAllocation.load();
                // A failed exchange reloads seen, so the loop ends once this size is stored or
                // another thread has stored one at least as large.
                while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
                }
            },
            [](const volatile void*) {}) != 0;
    g_largestAllocation = 0;
    return installed;
}

TEST(PictureCodec, APngCutShortIsRefusedBeforeTheDecoderMakesRoomForItsLastChunk) {
    // A 1 x 1 PNG whose IEND is replaced by the head of an IDAT chunk that claims 1 GiB.
    std::vector<std::uint8_t> png = EncodePng(test::Gradient(1, 1));
    // An IEND chunk is 12 bytes: length, type and CRC around an empty body.
    png.resize(png.size() - 12);
    const std::uint8_t head[] = {0x40, 0, 0, 0, 'I', 'D', 'A', 'T'};
    png.insert(png.end(), std::begin(head), std::end(head));
    if (!WatchAllocations())
        GTEST_SKIP() << "needs AddressSanitizer's allocation hooks";
    EXPECT_FALSE(DecodePicture(png));
    // A 1 x 1 picture needs very little, so a largest request under 1 MiB shows that the claimed 1
    // GiB was not asked for.
    EXPECT_LT(g_largestAllocation.load(), std::size_t{1} << 20);
}

TEST(PictureCodec, APngWhoseFirstImageChunkIsEmptyIsRefused) {
    std::vector<std::uint8_t> png = EncodePng(test::Gradient(2, 2));
    // Length 0, the type and the CRC of the type alone: the chunk is well formed, and only its
    // being empty and first is at issue.
    const std::uint8_t empty[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    png.insert(png.begin() + 8 + 25, std::begin(empty), std::end(empty));  // after IHDR
    EXPECT_FALSE(DecodePicture(png));
}

TEST(PictureCodec, AJpegHuffmanTableOfMoreThan256CodesIsRefused) {
    // The first table of the first DHT segment gets 250 more codes of 16 bits (and their
    // values), 250 + its own > 256: the decoder would write its code lengths past their array.
    // Where the segment stands: its own place after SOF, or before SOF (read with the header).
    const std::vector<std::uint8_t> good = test::EncodeJpeg(test::Gradient(16, 16));
    ASSERT_TRUE(DecodePicture(good));
    // Starts behind the two-byte SOI marker. A segment's big-endian length counts its own two
    // bytes but not the marker, hence the step of 2 + length.
    std::size_t dht = 2;
    while (dht + 4 < good.size() && !(good[dht] == 0xFF && good[dht + 1] == 0xC4))
        dht += 2 + ((std::size_t{good[dht + 2]} << 8) | good[dht + 3]);
    ASSERT_LT(dht + 4, good.size()) << "no DHT segment";
    const std::size_t length = (std::size_t{good[dht + 2]} << 8) | good[dht + 3];
    std::vector<std::uint8_t> segment(good.begin() + static_cast<long>(dht),
                                      good.begin() + static_cast<long>(dht + 2 + length));
    // The 16 counts, one for each code length from 1 to 16 bits, start at byte 5, after the marker
    // (2), the length (2) and the table's class and id (1). Their sum is also the number of value
    // bytes that follow.
    std::size_t codes = 0;
    for (std::size_t i = 0; i < 16; ++i)
        codes += segment[5 + i];
    ASSERT_LE(codes, 256u);
    segment[5 + 15] = static_cast<std::uint8_t>(segment[5 + 15] + 250);
    // The new values go right behind the table's own, at 5 + 16 + codes, so that a further table
    // in the same segment still starts where a reader expects it. A table of 12 codes ends up with
    // 262.
    segment.insert(segment.begin() + static_cast<long>(5 + 16 + codes), 250, 0x01);
    // The segment length has to grow by the same 250, or the next marker would be looked for in
    // the middle of the values.
    segment[2] = static_cast<std::uint8_t>((length + 250) >> 8);
    segment[3] = static_cast<std::uint8_t>(length + 250);

    // In its own place the altered segment replaces the original. At offset 2 it is put right
    // after SOI, and the original stays further on.
    for (std::size_t at : {dht, std::size_t{2}}) {
        std::vector<std::uint8_t> jpeg = good;
        if (at == dht)
            jpeg.erase(jpeg.begin() + static_cast<long>(dht),
                       jpeg.begin() + static_cast<long>(dht + 2 + length));
        jpeg.insert(jpeg.begin() + static_cast<long>(at), segment.begin(), segment.end());
        EXPECT_FALSE(DecodePicture(jpeg)) << "bad table at " << at;
    }
}

TEST(PictureCodec, DamagedJpegFilesAreRefusedWithoutReadingOutOfBounds) {
    // Found by fuzzing: scan data that runs out of bits, a code no table defines, a Huffman
    // table before the frame header. Each is refused whole.
    for (const char* name : {"jpeg-bits-run-out.jpg", "jpeg-bad-huffman-code.jpg",
                             "jpeg-huffman-table-before-sof.jpg"}) {
        std::ifstream in(std::string(FOURSETS_PICTURE_DATA) + "/" + name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        // A file that cannot be opened reads as empty, and empty input is refused as well, so
        // without this line a wrong data folder would let the test pass.
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_FALSE(DecodePicture(Bytes(bytes))) << name;
    }
}

TEST(PictureCodec, LoadsAFileAndNamesThePictureAfterIt) {
    const test::TempFile file("photo.png", EncodePng(test::Gradient(20, 10)));
    std::optional<Picture> p = LoadPictureFile(file.path());
    ASSERT_TRUE(p);
    // The name keeps the extension but drops the folder, which differs from run to run.
    EXPECT_EQ(p->name, "photo.png");
    EXPECT_EQ(p->width, 20);

    const test::TempFile junk("junk.png", Bytes("junk"));
    EXPECT_FALSE(LoadPictureFile(junk.path()));
    EXPECT_FALSE(LoadPictureFile(file.path() + ".missing"));
}

}  // namespace
}  // namespace fs
