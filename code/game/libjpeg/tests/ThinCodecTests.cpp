#include "libjpeg/ThinCodec.h"

#include "kivSys/Alloc.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::vector<kiv::uint32> Gradient(kiv::uint32 w, kiv::uint32 h)
{
    std::vector<kiv::uint32> p(size_t(w) * h);
    for (kiv::uint32 y = 0; y < h; ++y)
        for (kiv::uint32 x = 0; x < w; ++x)
            p[y * w + x] = 0xAB000000u | ((x * 255 / w) << 16) | ((y * 255 / h) << 8) | 0x40u;
    return p;
}

void FreeJpegBuffer(void* p)
{
    kiv::Alloc::GetDefaultAllocator()->Free(p);
}

TEST(ThinCodecTest, OnePixelRoundTrip)
{
    const kiv::uint32 pixel = 0x00336699u;
    kiv::uint32 size = 0;
    kiv::uint8* jpeg = ThinCodec::Compress(&pixel, 1, 1, &size, 85);
    ASSERT_NE(nullptr, jpeg);
    EXPECT_GT(size, 4u);
    EXPECT_EQ(0xFF, jpeg[0]);
    EXPECT_EQ(0xD8, jpeg[1]);
    kiv::uint32 w = 0, h = 0;
    kiv::uint32* out = ThinCodec::Decompress(jpeg, size, &w, &h, nullptr);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(1u, w);
    EXPECT_EQ(1u, h);
    EXPECT_EQ(0xFFu, out[0] >> 24);
    EXPECT_NEAR(0x33, int((out[0] >> 16) & 0xFF), 3);
    EXPECT_NEAR(0x66, int((out[0] >> 8) & 0xFF), 3);
    EXPECT_NEAR(0x99, int(out[0] & 0xFF), 3);
    FreeJpegBuffer(out);
    FreeJpegBuffer(jpeg);
}

TEST(ThinCodecTest, MeasuredSizeMatchesTheEncodeIntoABuffer)
{
    const std::vector<kiv::uint32> img = Gradient(97, 61);
    const kiv::uint32 measured = ThinCodec::GetCompressedSize(img.data(), 97, 61);
    ASSERT_GT(measured, 0u);
    std::vector<kiv::uint8> buffer(measured);
    EXPECT_EQ(measured, ThinCodec::CompressInto(img.data(), 97, 61, buffer.data(), measured));
    // One byte short: refused, not overrun.
    std::vector<kiv::uint8> small(measured - 1);
    EXPECT_EQ(0u, ThinCodec::CompressInto(img.data(), 97, 61, small.data(), measured - 1));
    // The decoded image is close to the original.
    kiv::uint32 w = 0, h = 0;
    kiv::uint32* out = ThinCodec::Decompress(buffer.data(), measured, &w, &h, nullptr);
    ASSERT_NE(nullptr, out);
    ASSERT_EQ(97u, w);
    ASSERT_EQ(61u, h);
    int worst = 0;
    for (size_t i = 0; i < img.size(); ++i)
        for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(int((img[i] >> shift) & 0xFF) - int((out[i] >> shift) & 0xFF)));
    EXPECT_LT(worst, 24);
    FreeJpegBuffer(out);
}

TEST(ThinCodecTest, BadDataFailsCleanlyWithALoggedLine)
{
    const kiv::uint32 pixel = 0x00FF0000u;
    const std::vector<kiv::uint32> img = Gradient(64, 64);
    kiv::uint32 size = 0;
    kiv::uint8* jpeg = ThinCodec::Compress(img.data(), 64, 64, &size, 85);
    ASSERT_NE(nullptr, jpeg);
    struct Case
    {
        const char* m_what;
        std::string m_bytes;
    } kCases[] = {
        {"not a JPEG", std::string("this is not an image at all")},
        {"ends inside the header", std::string(reinterpret_cast<char*>(jpeg), 40)},
        {"ends inside the scan", std::string(reinterpret_cast<char*>(jpeg), size / 2)},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_what);
        kiv::test::ScopedTraceCapture trace;
        kiv::uint32 w = 7, h = 7;
        kiv::uint32* out = ThinCodec::Decompress(reinterpret_cast<const kiv::uint8*>(c.m_bytes.data()),
                                                 kiv::uint32(c.m_bytes.size()), &w, &h, nullptr);
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(0u, w);
        EXPECT_NE(std::string::npos, trace.Text().find("JPEG Error: "));
    }
    // Regression: a header claiming a huge height made the decoder allocate
    // its pixels (up to a gigabyte, fatal on the game heap) before the data
    // ran out; it is refused first.
    std::string tall(reinterpret_cast<char*>(jpeg), size);
    const size_t sof = tall.find("\xFF\xC0");
    ASSERT_NE(std::string::npos, sof);
    tall[sof + 5] = char(0xFD); // height 65000
    tall[sof + 6] = char(0xE8);
    {
        kiv::test::ScopedTraceCapture trace;
        kiv::uint32 w = 7, h = 7;
        EXPECT_EQ(nullptr, ThinCodec::Decompress(reinterpret_cast<const kiv::uint8*>(tall.data()),
                                                 kiv::uint32(tall.size()), &w, &h, nullptr));
        EXPECT_NE(std::string::npos, trace.Text().find("image of 64x65000 with 3 components refused"));
    }
    FreeJpegBuffer(jpeg);
    // Too wide and empty images are refused before any work.
    std::vector<kiv::uint32> wide(4097, pixel);
    EXPECT_EQ(0u, ThinCodec::GetCompressedSize(wide.data(), 4097, 1));
    EXPECT_EQ(nullptr, ThinCodec::Compress(&pixel, 0, 1, &size, 85));
    EXPECT_EQ(0u, size);
}
} // namespace
