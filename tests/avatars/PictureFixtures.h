#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Picture.h"

namespace fs::test {

// A picture whose every pixel differs from its neighbours (colour from the position).
Picture Gradient(int width, int height);
// A PNG file that holds only a signature and a header claiming the given size.
std::vector<std::uint8_t> PngHeaderOnly(int width, int height);
// The picture as a PNG file made here: 8-bit RGBA, rows unfiltered, optionally interlaced
// (Adam7), with `extraBytes` zero bytes compressed after the rows.
std::vector<std::uint8_t> MakePng(const Picture& picture, bool interlaced,
                                  std::size_t extraBytes = 0);
// The same picture as a JPEG or BMP file.
std::vector<std::uint8_t> EncodeJpeg(const Picture& picture);
std::vector<std::uint8_t> EncodeBmp(const Picture& picture);
// A file in a fresh folder of the system's temporary folder, removed with the object.
class TempFile {
  public:
    TempFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return m_path; }

  private:
    std::string m_folder;
    std::string m_path;
};

}  // namespace fs::test
