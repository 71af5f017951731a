#pragma once
// Writes uncompressed 24-bit bottom-up bitmap files (".bmp"), the format of
// the launcher's background picture.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kiv
{
namespace content
{
class BitmapWriter
{
public:
    BitmapWriter(uint32_t width, uint32_t height);
    void SetPixel(uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b);
    std::vector<uint8_t> Build() const;

    // The game's launcher background: 800 x 450, a dark blue-grey field that
    // lightens to the right, with a band behind the menu.
    static BitmapWriter MakeLauncherBackground();

private:
    uint32_t m_width;
    uint32_t m_height;
    std::vector<uint8_t> m_rgb; // top-down rows of r, g, b
};
} // namespace content
} // namespace kiv
