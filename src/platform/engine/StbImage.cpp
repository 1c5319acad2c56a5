// The picture library's PNG decoder and its encoders, compiled with the project (and its
// sanitizers in the test and fuzz builds) rather than taken from the system's prebuilt copy.
// JPEG files are decoded by libjpeg (JpegDecode.cpp): this library's JPEG decoder reads and
// writes out of bounds on damaged files, so it is left out.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
