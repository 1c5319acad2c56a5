/*
 * Builds the pictures and files that the avatar tests feed to the codec. Gradient makes the
 * pixels; MakePng and PngHeaderOnly write PNG bytes by hand, so that a test can control the
 * interlacing, the surplus data and the claimed size, while the JPEG and BMP encoders pass through
 * stb_image_write. The PNG writers share the helpers for big-endian numbers and checksums.
 * TempFile puts such bytes on disk for code that takes a path.
 */
#include "PictureFixtures.h"

#include <stb_image_write.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "platform/engine/PictureCodec.h"

// Exported by the library but declared only in its implementation section.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int length, int* outLength,
                                             int quality);

namespace fs::test {

namespace {

// The CRC-32 that PNG prescribes, worked bit by bit from the low end. The term 0u - (crc & 1u) is
// all ones when the low bit is set and zero otherwise, so the polynomial is mixed in only for a
// set bit.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG stores its numbers: 13 becomes 0, 0, 0, 13.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Write callback for stb_image_write, which may deliver one file in many pieces; context is the
// vector that collects them.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// The length counts the body alone, while the CRC covers type and body, which is why the two are
// joined first. The type must have four characters.
void PutChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& body) {
    PutU32(out, static_cast<std::uint32_t>(body.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutU32(out, Crc32(typed.data(), typed.size()));
}

// Filter byte 0 and the raw pixels of every row of the pixels (x0 + k dx, y0 + k dy).
void AppendPass(std::vector<std::uint8_t>& raw, const Picture& p, int x0, int y0, int dx, int dy) {
    // A pass without columns must not write filter bytes either. In a 1 x 1 picture only the first
    // of the seven passes writes anything.
    if (x0 >= p.width || y0 >= p.height)
        return;
    for (int y = y0; y < p.height; y += dy) {
        raw.push_back(0);
        for (int x = x0; x < p.width; x += dx) {
            const std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
            raw.insert(raw.end(), px, px + 4);
        }
    }
}

}  // namespace

std::vector<std::uint8_t> MakePng(const Picture& picture, bool interlaced, std::size_t extraBytes) {
    std::vector<std::uint8_t> raw;
    if (interlaced) {
        // First column and row, then the steps, of the seven Adam7 passes. The second pass, for
        // example, takes columns 4, 12, 20 of rows 0, 8, 16, and together the passes visit each
        // pixel once.
        static constexpr int kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kY0[7] = {0, 0, 4, 0, 2, 0, 1};
        static constexpr int kDx[7] = {8, 8, 4, 4, 2, 2, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
        for (int p = 0; p < 7; ++p)
            AppendPass(raw, picture, kX0[p], kY0[p], kDx[p], kDy[p]);
    } else {
        AppendPass(raw, picture, 0, 0, 1, 1);
    }
    // The zeros are added before compression, so the zlib stream stays valid and merely inflates
    // to more than the rows need.
    raw.resize(raw.size() + extraBytes, 0);
    int length = 0;
    unsigned char* z = stbi_zlib_compress(raw.data(), static_cast<int>(raw.size()), &length, 8);
    if (!z)
        throw std::runtime_error("cannot compress");
    std::vector<std::uint8_t> data(z, z + length);
    // The compressor returns a malloc'ed buffer that the caller owns; it is released once copied.
    free(z);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutU32(header, static_cast<std::uint32_t>(picture.width));
    PutU32(header, static_cast<std::uint32_t>(picture.height));
    // Bit depth 8, colour type 6 (RGBA), compression 0, filter method 0, then the interlace flag.
    for (int b : {8, 6, 0, 0, interlaced ? 1 : 0})
        header.push_back(static_cast<std::uint8_t>(b));
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", data);
    PutChunk(out, "IEND", {});
    return out;
}

Picture Gradient(int width, int height) {
    Picture p = MakePicture("gradient", width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            // The casts wrap at 256, so column 300 stores 44. Alpha runs from 56 to 255 and is
            // therefore never zero.
            px[0] = static_cast<std::uint8_t>(x);
            px[1] = static_cast<std::uint8_t>(y);
            px[2] = static_cast<std::uint8_t>(x * 7 + y * 13);
            px[3] = static_cast<std::uint8_t>(255 - (x + y) % 200);
        }
    }
    return p;
}

std::vector<std::uint8_t> PngHeaderOnly(int width, int height) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> chunk = {'I', 'H', 'D', 'R'};
    PutU32(chunk, static_cast<std::uint32_t>(width));
    PutU32(chunk, static_cast<std::uint32_t>(height));
    for (std::uint8_t b : {8, 6, 0, 0, 0})
        chunk.push_back(b);  // 8-bit RGBA, no interlace
    // 13 is the body size; the chunk vector also holds the four type bytes, because the CRC needs
    // them.
    PutU32(out, 13);
    out.insert(out.end(), chunk.begin(), chunk.end());
    PutU32(out, Crc32(chunk.data(), chunk.size()));
    return out;
}

std::vector<std::uint8_t> EncodeJpeg(const Picture& picture) {
    std::vector<std::uint8_t> out;
    stbi_write_jpg_to_func(&Append, &out, picture.width, picture.height, 4, picture.rgba.data(),
                           95);
    return out;
}

std::vector<std::uint8_t> EncodeBmp(const Picture& picture) {
    std::vector<std::uint8_t> out;
    stbi_write_bmp_to_func(&Append, &out, picture.width, picture.height, 4, picture.rgba.data());
    return out;
}

TempFile::TempFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "foursets-avatars-XXXXXX");
    // Replaces the six X characters in place, so pattern afterwards holds the real folder name. A
    // new folder each time lets tests reuse a file name without clashing.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    m_folder = pattern;
    m_path = m_folder + "/" + name;
    std::FILE* f = std::fopen(m_path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + m_path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TempFile::~TempFile() {
    // With an error_code a failed removal is reported here instead of thrown, since an exception
    // leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

}  // namespace fs::test
