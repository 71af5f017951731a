#pragma once
// kiv::DecodeImage: turns the bytes of a standalone image file into RGBA
// pixels. JPEG files (they start FF D8 FF) are decoded with libjpeg; any other
// kind is refused. Every dimension and size is checked before anything is
// allocated, and a damaged file fails with a reason instead of stopping the
// program.

#include "kivSys/Types.h"

namespace kiv
{
class Allocator;

struct DecodedImage
{
    uint32 width;
    uint32 height;
    uint8* pixels; // width * height * 4 bytes (R, G, B, A), rows top to bottom
};

enum : uint32
{
    kMaxImageSide = 8192,                   // pixels per side
    kMaxImageFileBytes = 32u * 1024 * 1024, // bytes of an image file
    kMaxImagePixelBytes = 64u * 1024 * 1024, // bytes of the decoded pixels
};

// Decodes `bytes` (`length` of them). True on success: `out` then holds the
// pixels, allocated from `allocator` with `tag` (the caller frees them). False
// on a damaged or unsupported file, with `reason` (room for `reasonSize`
// bytes) saying why; nothing is left allocated.
bool DecodeImage(const uint8* bytes, uint32 length, Allocator* allocator, uint32 tag, DecodedImage& out, char* reason,
                 uint32 reasonSize);
} // namespace kiv
