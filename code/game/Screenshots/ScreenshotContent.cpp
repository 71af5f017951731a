#include "Screenshots/ScreenshotContent.h"

#include "libjpeg/ThinCodec.h"

#include "kivSys/Alloc.h"

#include <cstring>

ScreenshotContent::ScreenshotContent() : m_image(nullptr), m_imageSize(0)
{
    m_title[0] = 0;
    m_annotation[0] = 0;
}

bool ScreenshotContent::IsJpegImage() const
{
    return m_image && m_imageSize >= 4 && m_image[0] == 0xFF && m_image[1] == 0xD8 && m_image[2] == 0xFF &&
           m_image[3] == 0xE0;
}

namespace
{
// The memory cursor of a write: measure-only, or bounded by the capacity.
struct ScreenshotWriter
{
    kiv::uint8* m_at;
    kiv::uint32 m_position;
    kiv::uint32 m_capacity;
    bool m_measureOnly;
    bool m_failed;

    void Put(const void* bytes, kiv::uint32 count)
    {
        if (m_failed)
            return;
        if (!m_measureOnly)
        {
            if (count > m_capacity - m_position)
            {
                m_failed = true;
                return;
            }
            if (count)
                std::memcpy(m_at + m_position, bytes, count);
        }
        m_position += count;
    }
};

struct ScreenshotReader
{
    const kiv::uint8* m_at;
    kiv::uint32 m_position;
    kiv::uint32 m_capacity;

    bool Take(void* out, kiv::uint32 count)
    {
        if (count > m_capacity - m_position)
            return false;
        if (out && count)
            std::memcpy(out, m_at + m_position, count);
        m_position += count;
        return true;
    }
};
} // namespace

kiv::uint32 SerializeScreenshot(const ScreenshotContent& content, kiv::uint8* buffer, kiv::uint32 capacity)
{
    ScreenshotWriter w = {buffer, 0, capacity, !buffer || capacity == 0, false};
    const kiv::uint32 titleLen = kiv::uint32(strnlen(content.m_title, ScreenshotContent::kTitleSize - 1));
    const kiv::uint32 annotationLen =
        kiv::uint32(strnlen(content.m_annotation, ScreenshotContent::kAnnotationSize - 1));
    const kiv::uint8 t = kiv::uint8(titleLen);
    const kiv::uint16 a = kiv::uint16(annotationLen);
    const kiv::uint32 n = content.m_image ? content.m_imageSize : 0u;
    w.Put(&t, 1);
    w.Put(content.m_title, titleLen);
    w.Put(&a, 2);
    w.Put(content.m_annotation, annotationLen);
    w.Put(&n, 4);
    w.Put(content.m_image, n);
    return w.m_failed ? 0u : w.m_position;
}

bool ParseScreenshot(const kiv::uint8* data, kiv::uint32 size, bool readImage, ScreenshotContent* content)
{
    if (!data)
        return false;
    ScreenshotReader r = {data, 0, size};
    kiv::uint8 t = 0;
    kiv::uint16 a = 0;
    kiv::uint32 n = 0;
    char title[ScreenshotContent::kTitleSize];
    char annotation[ScreenshotContent::kAnnotationSize];
    if (!r.Take(&t, 1) || (t & 0x80) || !r.Take(title, t))
        return false;
    if (!r.Take(&a, 2) || a > ScreenshotContent::kAnnotationSize - 1 || !r.Take(annotation, a))
        return false;
    if (!r.Take(&n, 4) || n > size - r.m_position)
        return false;
    kiv::uint8* image = nullptr;
    if (readImage && n > 0)
    {
        image = static_cast<kiv::uint8*>(
            KIV_ALLOC(kiv::Alloc::GetDefaultAllocator(), n, GetScreenshotsMemTag()));
        if (!image)
            return false;
        std::memcpy(image, data + r.m_position, n);
    }
    std::memcpy(content->m_title, title, t);
    content->m_title[t] = 0;
    std::memcpy(content->m_annotation, annotation, a);
    content->m_annotation[a] = 0;
    if (readImage)
    {
        content->m_image = image;
        content->m_imageSize = n;
    }
    return true;
}

void FreeScreenshotImage(ScreenshotContent* content)
{
    if (content->m_image)
        kiv::Alloc::GetDefaultAllocator()->Free(content->m_image);
    content->m_image = nullptr;
    content->m_imageSize = 0;
}
