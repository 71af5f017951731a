#include "libjpeg/ThinCodec.h"

#include "libjpeg/JpegErrorHandler.h"
#include "libjpeg/JpegMemoryManagers.h"

#include "kivSys/Alloc.h"

#include <csetjmp>
#include <cstring>

kiv::uint32 GetScreenshotsMemTag()
{
    static const kiv::uint32 s_tag = kiv::Alloc::AddMemTag("SCREENSHOTS");
    return s_tag;
}

namespace
{
enum : kiv::uint32
{
    kJpegRowBufferBytes = ThinCodec::kMaxWidth * 3,
};

// One encode of the pixels into `dest`; false after a libjpeg error.
bool EncodeOnce(const kiv::uint32* pixels, kiv::uint32 width, kiv::uint32 height, int quality,
                JpegMemoryDestination* dest)
{
    jpeg_compress_struct cinfo;
    JpegErrorHandler errors;
    std::memset(&cinfo, 0, sizeof(cinfo));
    cinfo.err = errors.Install();
    if (setjmp(errors.m_jump))
    {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    if (quality >= 0)
        jpeg_set_quality(&cinfo, quality, TRUE);
    dest->Attach(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPLE row[kJpegRowBufferBytes];
    for (kiv::uint32 y = 0; y < height; ++y)
    {
        const kiv::uint32* src = pixels + size_t(y) * width;
        for (kiv::uint32 x = 0; x < width; ++x)
        {
            row[x * 3 + 0] = JSAMPLE((src[x] >> 16) & 0xFF);
            row[x * 3 + 1] = JSAMPLE((src[x] >> 8) & 0xFF);
            row[x * 3 + 2] = JSAMPLE(src[x] & 0xFF);
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool ValidImage(const kiv::uint32* pixels, kiv::uint32 width, kiv::uint32 height)
{
    return pixels && width > 0 && height > 0 && width <= ThinCodec::kMaxWidth && height <= 65500;
}
} // namespace

kiv::uint8* ThinCodec::Compress(const kiv::uint32* pixels, kiv::uint32 width, kiv::uint32 height,
                                kiv::uint32* outSize, int quality)
{
    *outSize = 0;
    if (!ValidImage(pixels, width, height))
        return nullptr;
    // Measure first, then encode into a buffer of exactly that size.
    JpegMemoryDestination measure(nullptr, 0, true);
    if (!EncodeOnce(pixels, width, height, quality, &measure) || measure.GetBytesWritten() == 0)
        return nullptr;
    const kiv::uint32 size = measure.GetBytesWritten();
    kiv::uint8* buffer =
        static_cast<kiv::uint8*>(KIV_ALLOC(kiv::Alloc::GetDefaultAllocator(), size, GetScreenshotsMemTag()));
    if (!buffer)
        return nullptr;
    JpegMemoryDestination store(buffer, size, false);
    if (!EncodeOnce(pixels, width, height, quality, &store) || store.HasOverflowed() ||
        store.GetBytesWritten() != size)
    {
        kiv::Alloc::GetDefaultAllocator()->Free(buffer);
        return nullptr;
    }
    *outSize = size;
    return buffer;
}

kiv::uint32 ThinCodec::CompressInto(const kiv::uint32* pixels, kiv::uint32 width, kiv::uint32 height,
                                    kiv::uint8* buffer, kiv::uint32 capacity)
{
    if (!ValidImage(pixels, width, height) || !buffer)
        return 0;
    JpegMemoryDestination store(buffer, capacity, false);
    if (!EncodeOnce(pixels, width, height, -1, &store) || store.HasOverflowed())
        return 0;
    return store.GetBytesWritten();
}

kiv::uint32 ThinCodec::GetCompressedSize(const kiv::uint32* pixels, kiv::uint32 width, kiv::uint32 height)
{
    if (!ValidImage(pixels, width, height))
        return 0;
    JpegMemoryDestination measure(nullptr, 0, true);
    return EncodeOnce(pixels, width, height, -1, &measure) ? measure.GetBytesWritten() : 0;
}

namespace
{
// Held across the decode so that the error path can release it.
struct JpegDecodeState
{
    kiv::Allocator* m_allocator;
    // Written between setjmp and a possible longjmp: volatile keeps it valid.
    kiv::uint32* volatile m_pixels;
};

void FreeDecodedPixels(JpegDecodeState* state)
{
    if (state->m_pixels)
        state->m_allocator->Free(state->m_pixels);
    state->m_pixels = nullptr;
}
} // namespace

kiv::uint32* ThinCodec::Decompress(const kiv::uint8* data, kiv::uint32 size, kiv::uint32* outWidth,
                                   kiv::uint32* outHeight, kiv::Allocator* allocator)
{
    *outWidth = 0;
    *outHeight = 0;
    if (!data || size == 0)
        return nullptr;
    JpegDecodeState state = {allocator ? allocator : kiv::Alloc::GetDefaultAllocator(), nullptr};
    jpeg_decompress_struct cinfo;
    JpegErrorHandler errors;
    std::memset(&cinfo, 0, sizeof(cinfo));
    cinfo.err = errors.Install();
    if (setjmp(errors.m_jump))
    {
        FreeDecodedPixels(&state);
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    JpegMemorySource source(data, size);
    source.Attach(&cinfo);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
    {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    // Greyscale and other colour spaces are converted to RGB by the library.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const kiv::uint32 width = cinfo.output_width;
    const kiv::uint32 height = cinfo.output_height;
    if (width == 0 || height == 0 || width > kMaxWidth || height > kMaxDecodeHeight || cinfo.output_components != 3)
    {
        JpegLogLine("JPEG Error: \"image of %ux%u with %d components refused\"", width, height,
                    cinfo.output_components);
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    kiv::SetAllocationSite(__FILE__, __LINE__);
    state.m_pixels = static_cast<kiv::uint32*>(state.m_allocator->Alloc(width * height * 4u, GetScreenshotsMemTag()));
    if (!state.m_pixels)
    {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    JSAMPLE row[kJpegRowBufferBytes];
    while (cinfo.output_scanline < height)
    {
        const kiv::uint32 y = cinfo.output_scanline;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1)
            break;
        kiv::uint32* dst = const_cast<kiv::uint32*>(state.m_pixels) + size_t(y) * width;
        for (kiv::uint32 x = 0; x < width; ++x)
            dst[x] = 0xFF000000u | (kiv::uint32(row[x * 3]) << 16) | (kiv::uint32(row[x * 3 + 1]) << 8) |
                     kiv::uint32(row[x * 3 + 2]);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    *outWidth = width;
    *outHeight = height;
    kiv::uint32* pixels = state.m_pixels;
    state.m_pixels = nullptr;
    return pixels;
}
