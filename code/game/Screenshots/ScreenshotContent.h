#pragma once
// A screenshot's content and its file format (little-endian, fields back to
// back, no header):
//   u8 title length t (< 128), t title bytes, u16 annotation length a
//   (<= 2047), a annotation bytes, u32 image size n, n image bytes (a JPEG).
// A file is t + a + n + 7 bytes. Writing is measured first, then done into
// a buffer of exactly that size; reading fails at the first field that would
// pass the end of the data.

#include "kivSys/Types.h"

struct ScreenshotContent
{
    enum
    {
        kTitleSize = 128,
        kAnnotationSize = 2048,
    };
    ScreenshotContent();

    char m_title[kTitleSize];
    char m_annotation[kAnnotationSize];
    // The JPEG bytes; null when absent.
    kiv::uint8* m_image;
    kiv::uint32 m_imageSize;

    // True when the image has at least 4 bytes starting FF D8 FF E0.
    bool IsJpegImage() const;
};

// Serialises `content` into `buffer` of `capacity` bytes; with a null buffer
// or zero capacity only measures. Returns the size, or 0 when a store would
// pass the capacity.
kiv::uint32 SerializeScreenshot(const ScreenshotContent& content, kiv::uint8* buffer, kiv::uint32 capacity);
// Parses a screenshot file into `content`; the image is copied (a new block
// of the default allocator, tag "SCREENSHOTS") only when `readImage` is set.
// False for a damaged file (nothing allocated then).
bool ParseScreenshot(const kiv::uint8* data, kiv::uint32 size, bool readImage, ScreenshotContent* content);
// Frees the content's image.
void FreeScreenshotImage(ScreenshotContent* content);
