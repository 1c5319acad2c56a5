// The picture library's decoder and encoder, compiled with the project (and its sanitizers in
// the test and fuzz builds) rather than taken from the system's prebuilt copy.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
