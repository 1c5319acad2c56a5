#include "PictureFixtures.h"

#include <stb_image_write.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "platform/engine/PictureCodec.h"

namespace fs::test {

namespace {

std::uint32_t Crc32(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

}  // namespace

Picture Gradient(int width, int height) {
    Picture p = MakePicture("gradient", width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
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
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

}  // namespace fs::test
