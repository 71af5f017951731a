#include "contentwriter/BitmapWriter.h"

#include <cstddef>

namespace kiv
{
namespace content
{
namespace
{
void PutBitmapLE(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}
} // namespace

BitmapWriter::BitmapWriter(uint32_t width, uint32_t height)
    : m_width(width), m_height(height), m_rgb(size_t(width) * height * 3, 0)
{
}

void BitmapWriter::SetPixel(uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b)
{
    if (x >= m_width || y >= m_height)
        return;
    uint8_t* p = &m_rgb[(size_t(y) * m_width + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

std::vector<uint8_t> BitmapWriter::Build() const
{
    const uint32_t rowBytes = (m_width * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * m_height;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    PutBitmapLE(out, 54 + imageBytes, 4);
    PutBitmapLE(out, 0, 4);
    PutBitmapLE(out, 54, 4);
    PutBitmapLE(out, 40, 4);          // info header size
    PutBitmapLE(out, m_width, 4);
    PutBitmapLE(out, m_height, 4);    // positive: bottom-up rows
    PutBitmapLE(out, 1, 2);           // planes
    PutBitmapLE(out, 24, 2);          // bits per pixel
    PutBitmapLE(out, 0, 4);           // no compression
    PutBitmapLE(out, imageBytes, 4);
    PutBitmapLE(out, 2835, 4);        // 72 dpi
    PutBitmapLE(out, 2835, 4);
    PutBitmapLE(out, 0, 4);
    PutBitmapLE(out, 0, 4);
    for (uint32_t row = 0; row < m_height; ++row)
    {
        const uint32_t y = m_height - 1 - row;
        for (uint32_t x = 0; x < m_width; ++x)
        {
            const uint8_t* p = &m_rgb[(size_t(y) * m_width + x) * 3];
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
        for (uint32_t pad = m_width * 3; pad < rowBytes; ++pad)
            out.push_back(0);
    }
    return out;
}

BitmapWriter BitmapWriter::MakeLauncherBackground()
{
    BitmapWriter image(800, 450);
    for (uint32_t y = 0; y < 450; ++y)
    {
        for (uint32_t x = 0; x < 800; ++x)
        {
            const uint8_t shade = uint8_t(30 + x * 60 / 800);
            uint8_t r = shade, g = uint8_t(shade + 8), b = uint8_t(shade + 24);
            if (x >= 520 && x < 760 && y >= 170 && y < 360)
            {
                r = uint8_t(r / 2 + 40); // the band behind the menu
                g = uint8_t(g / 2 + 44);
                b = uint8_t(b / 2 + 56);
            }
            if (y >= 415 && y < 445 && x >= 700)
            {
                r = 200; // a light strip under the version text
                g = 200;
                b = 190;
            }
            image.SetPixel(x, y, r, g, b);
        }
    }
    return image;
}
} // namespace content
} // namespace kiv
