#include "platform/engine/JpegDecode.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <csetjmp>

#include "platform/engine/PictureCodec.h"

namespace fs {

namespace {
// libjpeg reports errors by calling error_exit, which must not return: it jumps back to
// DecodeJpeg. Warnings (damaged data the library would paper over) are counted.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    int warnings = 0;
};

[[noreturn]] void OnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
    if (level < 0)
        ++reinterpret_cast<ErrorManager*>(info->err)->warnings;
}

// The two steps that may jump back from the library. Each keeps only the library's state and
// what it was handed between its setjmp and the jump; the picture is made between the two.
bool ReadHeader(jpeg_decompress_struct& info, ErrorManager& errors,
                std::span<const std::uint8_t> bytes) {
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_calc_output_dimensions(&info);
    return errors.warnings == 0;
}

bool ReadPixels(jpeg_decompress_struct& info, ErrorManager& errors, std::uint8_t* out) {
    if (setjmp(errors.jump))
        return false;
    jpeg_start_decompress(&info);
    const std::size_t stride = static_cast<std::size_t>(info.output_width) * 4;
    while (info.output_scanline < info.output_height) {
        // Damaged data makes the rest of the picture filler: stop at the first warning.
        if (errors.warnings > 0)
            return false;
        JSAMPROW row = out + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return errors.warnings == 0;
}
}  // namespace

std::optional<Picture> DecodeJpeg(std::span<const std::uint8_t> bytes, std::string name,
                                  int maxSide) {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = OnMessage;
    std::optional<Picture> picture;
    if (ReadHeader(info, errors, bytes) && info.output_width > 0 && info.output_height > 0 &&
        info.output_width <= static_cast<unsigned>(maxSide) &&
        info.output_height <= static_cast<unsigned>(maxSide)) {
        picture = MakePicture(std::move(name), static_cast<int>(info.output_width),
                              static_cast<int>(info.output_height));
        if (!ReadPixels(info, errors, picture->rgba.data()))
            picture.reset();
    }
    jpeg_destroy_decompress(&info);
    return picture;
}

}  // namespace fs
