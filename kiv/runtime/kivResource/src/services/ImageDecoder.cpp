#include "kivResource/ImageDecoder.h"

#include "kivSys/Alloc.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace kiv
{
namespace
{
// libjpeg reports errors through a callback that must not return: it jumps
// back to the decoder, which then fails cleanly.
struct ImageJpegError
{
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

void ImageJpegErrorExit(j_common_ptr info)
{
    ImageJpegError* e = reinterpret_cast<ImageJpegError*>(info->err);
    (*info->err->format_message)(info, e->text);
    std::longjmp(e->jump, 1);
}

void ImageJpegSilence(j_common_ptr, int) {}

// Gives back what a failed decode holds; answers false for the caller.
bool ImageJpegFail(jpeg_decompress_struct& info, Allocator* allocator, uint8* pixels, uint8* row)
{
    jpeg_destroy_decompress(&info);
    if (pixels)
        KIV_FREE(allocator, pixels);
    if (row)
        KIV_FREE(allocator, row);
    return false;
}

bool DecodeJpeg(const uint8* bytes, uint32 length, Allocator* allocator, uint32 tag, DecodedImage& out, char* reason,
                uint32 reasonSize)
{
    jpeg_decompress_struct info;
    ImageJpegError err;
    std::memset(&err, 0, sizeof(err));
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = &ImageJpegErrorExit;
    err.mgr.emit_message = &ImageJpegSilence;
    // Written after the jump point, read after a jump: volatile.
    uint8* volatile pixels = nullptr;
    uint8* volatile row = nullptr;
    if (setjmp(err.jump))
    {
        std::snprintf(reason, reasonSize, "damaged JPEG data (%s)", err.text);
        return ImageJpegFail(info, allocator, pixels, row);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, length);
    jpeg_read_header(&info, TRUE);
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxImageSide ||
        info.image_height > kMaxImageSide || uint64(info.image_width) * info.image_height * 4 > kMaxImagePixelBytes)
    {
        std::snprintf(reason, reasonSize, "JPEG of %u x %u pixels (at most %u per side, %u bytes of pixels)",
                      unsigned(info.image_width), unsigned(info.image_height), unsigned(kMaxImageSide),
                      unsigned(kMaxImagePixelBytes));
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3)
    {
        std::snprintf(reason, reasonSize, "JPEG with %d colour components", int(info.output_components));
        jpeg_destroy_decompress(&info);
        return false;
    }
    const uint32 width = info.output_width, height = info.output_height;
    pixels = static_cast<uint8*>(KIV_ALLOC(allocator, width * height * 4, tag));
    row = static_cast<uint8*>(KIV_ALLOC(allocator, width * 3, tag));
    if (!pixels || !row)
    {
        std::snprintf(reason, reasonSize, "out of memory for %u x %u pixels", unsigned(width), unsigned(height));
        return ImageJpegFail(info, allocator, pixels, row);
    }
    while (info.output_scanline < height)
    {
        const uint32 y = info.output_scanline;
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&info, rows, 1);
        uint8* dst = pixels + size_t(y) * width * 4;
        for (uint32 x = 0; x < width; ++x)
        {
            dst[4 * x + 0] = row[3 * x + 0];
            dst[4 * x + 1] = row[3 * x + 1];
            dst[4 * x + 2] = row[3 * x + 2];
            dst[4 * x + 3] = 0xFF;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    KIV_FREE(allocator, row);
    out.width = width;
    out.height = height;
    out.pixels = pixels;
    return true;
}
} // namespace

bool DecodeImage(const uint8* bytes, uint32 length, Allocator* allocator, uint32 tag, DecodedImage& out, char* reason,
                 uint32 reasonSize)
{
    out = DecodedImage{0, 0, nullptr};
    if (!bytes || length > kMaxImageFileBytes)
    {
        std::snprintf(reason, reasonSize, "image file of %u bytes (at most %u)", unsigned(length),
                      unsigned(kMaxImageFileBytes));
        return false;
    }
    if (length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return DecodeJpeg(bytes, length, allocator, tag, out, reason, reasonSize);
    std::snprintf(reason, reasonSize, "not an image kind this loader knows (%u bytes)", unsigned(length));
    return false;
}
} // namespace kiv
