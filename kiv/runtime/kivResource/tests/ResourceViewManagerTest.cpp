// The resource view manager: view requests resolved through the section
// handlers, viewers drawn while the resource is resident, highlight requests
// checked against what arrived, and the texture viewer's display size.

#include "RecordingRenderDevice.h"

#include "contentwriter/DrmBuilder.h"
#include "kivResource/Resolve.h"
#include "kivResource/ResolveObject.h"
#include "kivResource/ResourceModule.h"
#include "kivResource/ResourceViewManager.h"
#include "kivResource/TextureViewer.h"
#include "kivSys/GUIComm.h"
#include "testsupport/AssertRecorder.h"
#include "testsupport/ResolveFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kiv
{
namespace
{
struct CountingViewer : IResourceViewer
{
    bool View(void* resource, uint32 id) override
    {
        m_views.push_back(id);
        m_last = resource;
        return true;
    }
    std::vector<uint32> m_views;
    void* m_last = nullptr;
};

class ResourceViewManagerTest : public test::ResolveFixture
{
protected:
    void SetUp() override
    {
        test::ResolveFixture::SetUp();
        ResourceViewManager::Create();
        ResourceViewManager::Get()->RegisterViewerForResourceType(5, &m_byResourceType);
        ResourceViewManager::Get()->RegisterViewerForSectionType(SECTION_TEXTURE, &m_bySectionType);
    }
    void TearDown() override
    {
        ResourceViewManager::Destroy();
        test::ResolveFixture::TearDown();
    }
    ResolveObject* LoadTexture(const char* name, uint32 id)
    {
        content::DrmBuilder b;
        b.AddSection("tex", {SECTION_TEXTURE, id, 1, 1, 5}, content::Bytes(64, 7));
        ResolveObject* o = Resolve::Load(Write(name, b).c_str());
        EXPECT_TRUE(PumpUntilLoaded(o));
        return o;
    }
    static int Send(uint16 id, uint32 type, const std::vector<uint32>& words, uint32 extraBytes = 0)
    {
        std::vector<uint8> bytes(words.size() * 4 + extraBytes);
        if (!words.empty())
            std::memcpy(bytes.data(), words.data(), words.size() * 4);
        SkarnGuiMsg msg = {id, uint16(bytes.size()), type};
        return ResourceViewManager::OnToolMessage(&msg, bytes.empty() ? nullptr : bytes.data());
    }

    test::RecordingRenderDevice m_device;
    CountingViewer m_byResourceType;
    CountingViewer m_bySectionType;
};

TEST_F(ResourceViewManagerTest, AViewLastsWhileItsResourceIsResident)
{
    ResolveObject* o = LoadTexture("view_a", 410);
    EXPECT_EQ(kGUICallbackHandled, Send(ResourceViewManager::kMsgView, 0, {4, 0, 3, 410, 5, SECTION_TEXTURE}));
    EXPECT_EQ(2u, ResourceViewManager::Get()->GetNumActiveViewers());
    ResourceViewManager::Get()->Draw();
    ResourceViewManager::Get()->Draw();
    EXPECT_EQ((std::vector<uint32>{410, 410}), m_byResourceType.m_views);
    EXPECT_EQ((std::vector<uint32>{410, 410}), m_bySectionType.m_views);

    // The resource goes: nothing is drawn; it comes back before another request: drawn again.
    Resolve::ReleaseHandle(o);
    ResourceViewManager::Get()->Draw();
    EXPECT_EQ(2u, m_byResourceType.m_views.size());
    o = LoadTexture("view_a", 410);
    ResourceViewManager::Get()->Draw();
    EXPECT_EQ(3u, m_byResourceType.m_views.size());

    // A request for a resource that is not resident ends the view.
    Send(ResourceViewManager::kMsgView, 0, {4, 0, 3, 999, 5, SECTION_TEXTURE});
    EXPECT_EQ(0u, ResourceViewManager::Get()->GetNumActiveViewers());
    ResourceViewManager::Get()->Draw();
    EXPECT_EQ(3u, m_byResourceType.m_views.size());
    Resolve::ReleaseHandle(o);
}

TEST_F(ResourceViewManagerTest, MalformedRequestsFromTheToolAreIgnored)
{
    ResolveObject* o = LoadTexture("view_b", 420);
    test::ScopedAssertRecorder asserts;
    struct Case
    {
        const char* name;
        std::vector<uint32> words;
    } kCases[] = {
        {"short", {4, 0, 3, 420}},
        {"wrong leading word", {5, 0, 3, 420, 5, SECTION_TEXTURE}},
        {"wrong value count", {4, 0, 2, 420, 5, SECTION_TEXTURE}},
        {"section type out of range", {4, 0, 3, 420, 5, 77}},
        {"all -1", {4, 0, 3, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Send(ResourceViewManager::kMsgView, 0, c.words);
        EXPECT_EQ(0u, ResourceViewManager::Get()->GetNumActiveViewers());
    }

    // Highlights: the entry count is bounded by the bytes that arrived, and
    // entries of types without a handler are skipped.
    const uint32 before = m_device.GetHighlightChangeCount();
    EXPECT_EQ(kGUICallbackNotMine, Send(ResourceViewManager::kMsgHighlight, 1000000, {420, 0, SECTION_TEXTURE, 1,
                                                                                      420, 0, 3, 1}));
    const test::RecordedObject* texture = m_device.Last();
    ASSERT_NE(nullptr, texture);
    EXPECT_TRUE(texture->highlighted);
    Send(ResourceViewManager::kMsgHighlight, 1, {420, 0, SECTION_TEXTURE, 0});
    EXPECT_FALSE(texture->highlighted);
    EXPECT_GE(m_device.GetHighlightChangeCount(), before);
    EXPECT_EQ(0u, asserts.Count()) << "bytes from the tool raise no assertion";
    Resolve::ReleaseHandle(o);
}

TEST(TextureViewer, DisplaySizeIsKeptBetweenTheLimits)
{
    struct Case
    {
        int minimum, maximum;
        uint32 width, height, expectW, expectH;
    } kCases[] = {
        {16, 512, 4, 4, 16, 16},         // smaller than the minimum: drawn at the minimum
        {1, 128, 1024, 64, 128, 64},     // larger than the maximum: drawn at the maximum
        {1, 4096, 300, 200, 300, 200},   // in between: as it is
        {1024, 128, 4, 4, 128, 128},     // a minimum above the maximum: the maximum wins
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ResourceOptions::TextureViewerMinimumSize().Set(c.minimum);
        ResourceOptions::TextureViewerMaximumSize().Set(c.maximum);
        uint32 w = 0, h = 0;
        TextureViewer::GetDisplaySize(c.width, c.height, w, h);
        EXPECT_EQ(c.expectW, w);
        EXPECT_EQ(c.expectH, h);
    }
    ResourceOptions::TextureViewerMinimumSize().Set(1);
    ResourceOptions::TextureViewerMaximumSize().Set(4096);
}
} // namespace
} // namespace kiv
