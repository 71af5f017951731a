// Specialisation mask changes with the reloads they cause, and standalone
// images decoded into textures.

#include "RecordingRenderDevice.h"

#include "contentwriter/DrmBuilder.h"
#include "contentwriter/JpegWriter.h"
#include "kivFile/FileSystemStack.h"
#include "kivResource/ImageDecoder.h"
#include "kivResource/ImageLoader.h"
#include "kivResource/Resolve.h"
#include "kivResource/ResolveObject.h"
#include "kivResource/Specialisation.h"
#include "kivResource/VUVDataSection.h"
#include "testsupport/AssertRecorder.h"
#include "testsupport/ResolveFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kiv
{
namespace
{
class SpecialisationImageTest : public test::ResolveFixture
{
protected:
    static uint8 FirstByte()
    {
        const uint8* data = static_cast<const uint8*>(VUVDataSection::GetData(600));
        return data ? data[0] : 0;
    }
    // 16 x 8 pixels: red rises to the right, green downwards.
    static content::Bytes Gradient()
    {
        content::Bytes rgb(16 * 8 * 3);
        for (uint32 y = 0; y < 8; ++y)
            for (uint32 x = 0; x < 16; ++x)
            {
                rgb[(y * 16 + x) * 3 + 0] = uint8(x * 16);
                rgb[(y * 16 + x) * 3 + 1] = uint8(y * 32);
                rgb[(y * 16 + x) * 3 + 2] = 128;
            }
        return rgb;
    }
};

TEST_F(SpecialisationImageTest, AMaskSwitchReloadsTheVariantThatDependsOnIt)
{
    const uint32 startMask = g_pFS->GetSpecMask();
    content::DrmBuilder b;
    content::DrmSectionDesc english;
    english.type = SECTION_VUV_DATA;
    english.id = 600;
    english.version = 1;
    english.specMask = 1;
    content::DrmSectionDesc french = english;
    french.specMask = 2;
    b.AddSection("en", english, content::Bytes(32, 0xE1));
    b.AddSection("fr", french, content::Bytes(32, 0xF2));
    g_pFS->SetSpecMask(1);
    ResolveObject* o = Resolve::Load(Write("speech", b).c_str());
    ASSERT_TRUE(PumpUntilLoaded(o));
    EXPECT_EQ(0xE1, FirstByte());

    // The mask the file system has already: nothing starts.
    Specialisation::SetMask(1, 5);
    EXPECT_TRUE(Specialisation::IsDone());
    EXPECT_EQ(5u, Specialisation::GetValue());

    // A new mask: applied on the first step once idle, done on the second.
    Specialisation::SetMask(2, 6);
    EXPECT_EQ(Specialisation::kRequested, Specialisation::GetPhase());
    ASSERT_TRUE(PumpUntil([] { return !g_pFS->IsBusy(); }));
    Specialisation::Update();
    EXPECT_EQ(Specialisation::kApplied, Specialisation::GetPhase());
    EXPECT_EQ(2u, g_pFS->GetSpecMask());
    ASSERT_TRUE(PumpUntil([&] { return o->IsLoaded() && !g_pFS->IsBusy(); }));
    Specialisation::Update();
    EXPECT_TRUE(Specialisation::IsDone());
    EXPECT_EQ(0xF2, FirstByte()) << "the other variant was reloaded";

    // While a change runs, another is refused.
    Specialisation::SetMask(1, 0);
    {
        test::ScopedAssertRecorder asserts;
        Specialisation::SetMask(4, 0);
#if KIV_DEVELOPMENT
        EXPECT_TRUE(asserts.Contains("s_phase == kDone"));
#endif
    }
    while (!Specialisation::IsDone())
        Specialisation::Update();
    ASSERT_TRUE(PumpUntil([&] { return o->IsLoaded() && !g_pFS->IsBusy(); }));
    EXPECT_EQ(0xE1, FirstByte());
    // The waiting form runs a whole change.
    Specialisation::SetMaskAndWait(2, 0);
    EXPECT_TRUE(Specialisation::IsDone());
    ASSERT_TRUE(PumpUntil([&] { return o->IsLoaded() && !g_pFS->IsBusy(); }));
    EXPECT_EQ(0xF2, FirstByte());
    Resolve::ReleaseHandle(o);
    g_pFS->SetSpecMask(startMask);
}

TEST_F(SpecialisationImageTest, AJpegBecomesAnRgbaTexture)
{
    test::RecordingRenderDevice device;
    const content::Bytes jpg = content::WriteJpeg(16, 8, Gradient(), 95);
    ASSERT_FALSE(jpg.empty());
    TextureMap* texture = ImageLoader::LoadImage(Write("gradient.jpg", jpg).c_str());
    ASSERT_NE(nullptr, texture);
    const test::RecordedObject* rec = device.Last();
    ASSERT_EQ(16u + 16u * 8u * 4u, rec->size);
    EXPECT_EQ(1, rec->finished);
    ImageRecordHeader head;
    std::memcpy(&head, rec->bytes.data(), sizeof(head));
    EXPECT_EQ(16u, head.width);
    EXPECT_EQ(8u, head.height);
    EXPECT_EQ(uint32(ImageRecordHeader::kFormatRGBA8), head.format);
    // JPEG is lossy: the colours come back close to what was written.
    const uint8* px = rec->bytes.data() + sizeof(head) + (3 * 16 + 10) * 4;
    EXPECT_NEAR(160, px[0], 12);
    EXPECT_NEAR(96, px[1], 12);
    EXPECT_NEAR(128, px[2], 12);
    EXPECT_EQ(255, px[3]);
    texture->Destroy();
}

TEST_F(SpecialisationImageTest, DamagedImagesFailWithOneLoggedLine)
{
    const content::Bytes good = content::WriteJpeg(16, 8, Gradient(), 95);
    auto withSize = [&](uint16 w, uint16 h) {
        content::Bytes b = good;
        for (size_t i = 0; i + 8 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == 0xC0) // start of frame: height, then width
            {
                b[i + 5] = uint8(h >> 8);
                b[i + 6] = uint8(h);
                b[i + 7] = uint8(w >> 8);
                b[i + 8] = uint8(w);
                break;
            }
        return b;
    };
    struct Case
    {
        const char* name;
        content::Bytes bytes;
        const char* reason;
    } kCases[] = {
        {"truncated", content::Bytes(good.begin(), good.begin() + good.size() / 3), "damaged JPEG data"},
        {"huge frame", withSize(60000, 60000), "per side"},
        {"too many pixels", withSize(8000, 8000), "bytes of pixels"},
        {"zero width", withSize(0, 8), "damaged JPEG data"},
        {"not an image", content::Bytes(100, 0x42), "not an image kind"},
        {"empty file", content::Bytes(), "failed to load: 0 of 0 bytes"},
    };
    test::RecordingRenderDevice device;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        test::ScopedTraceCapture trace;
        test::ScopedAssertRecorder asserts;
        EXPECT_EQ(nullptr, ImageLoader::LoadImage(Write(std::string("bad_") + c.name + ".jpg", c.bytes).c_str()));
        const std::string text = trace.Text();
        EXPECT_NE(std::string::npos, text.find(c.reason)) << text;
        EXPECT_EQ(text.find("Image "), text.rfind("Image ")) << "one line: " << text;
        EXPECT_EQ(0u, asserts.Count());
    }
    EXPECT_TRUE(device.m_objects.empty()) << "no texture made for a damaged image";
}
} // namespace
} // namespace kiv
