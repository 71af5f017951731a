// Live resource update: a DRM rebuilt while the game runs is reloaded through
// the loader, its resources move into the keeper, and the tool hears when the
// update has ended.

#include "RecordingToolLink.h"

#include "contentwriter/DrmBuilder.h"
#include "kivResource/Resolve.h"
#include "kivResource/ResolveObject.h"
#include "kivResource/ResolveSection.h"
#include "kivResource/ResolveUpdate.h"
#include "kivResource/VUVDataSection.h"
#include "kivSys/GUIComm.h"
#include "testsupport/AssertRecorder.h"
#include "testsupport/ResolveFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kiv
{
namespace
{
using test::RecordingToolLink;

class ResolveLiveUpdateTest : public test::ResolveFixture
{
protected:
    std::string WriteData(const std::string& name, uint32 version, uint8 fill)
    {
        content::DrmBuilder b;
        b.AddVUVSection("data", 500, version, 0, content::Bytes(64, fill));
        return Write(name, b);
    }
    static int Send(uint16 id, uint32 type, const std::string& text)
    {
        SkarnGuiMsg msg = {id, uint16(text.size() + 1), type};
        return ResolveUpdate::OnToolMessage(&msg, text.c_str());
    }
    static bool EndedWith(const RecordingToolLink& link, uint32 updateId)
    {
        for (const RecordingToolLink::Message& m : link.m_messages)
            if (m.id == ResolveUpdate::kMsgUpdate && m.type == updateId)
                return true;
        return false;
    }
    static uint8 FirstByte()
    {
        const uint8* data = static_cast<const uint8*>(VUVDataSection::GetData(500));
        return data ? data[0] : 0;
    }
};

TEST_F(ResolveLiveUpdateTest, AnEditedDrmIsReloadedAndItsNewBytesAreLive)
{
    RecordingToolLink link;
    ResolveObject* original = Resolve::Load(WriteData("level", 1, 0xA1).c_str());
    ASSERT_TRUE(PumpUntilLoaded(original));
    EXPECT_EQ(0xA1, FirstByte());
    ResolveSection* handler = GetSectionHandler(SECTION_VUV_DATA);
    const int32 rtr = handler->FindResource(500);
    ASSERT_NE(INVALID_RTRID, rtr);

    // The tool rebuilt the file with a new version of the data: force the update.
    const std::string updated = WriteData("level_update", 2, 0xB2);
    EXPECT_EQ(kGUICallbackHandled, Send(ResolveUpdate::kMsgForceUpdate, 7, updated));
    ASSERT_TRUE(PumpUntil([&] { return EndedWith(link, 7); }));
    EXPECT_EQ(0xB2, FirstByte()) << "the new bytes are live";
    // The updating file went away; the keeper holds its resource now.
    EXPECT_EQ(nullptr, Resolve::Find(updated.c_str()));
    ResolveObject* keeper = ResolveUpdate::GetUpdateObject();
    ASSERT_NE(nullptr, keeper);
    ASSERT_NE(nullptr, keeper->GetReleaseRecord());
    EXPECT_EQ(1u, keeper->GetReleaseRecord()->count);
    EXPECT_EQ(2u, handler->GetRefCount(rtr)); // the original file and the keeper

    // The same update again: the keeper keeps one entry, the duplicate reference goes.
    EXPECT_EQ(kGUICallbackHandled, Send(ResolveUpdate::kMsgForceUpdate, 8, updated));
    ASSERT_TRUE(PumpUntil([&] { return EndedWith(link, 8); }));
    EXPECT_EQ(1u, keeper->GetReleaseRecord()->count);
    EXPECT_EQ(2u, handler->GetRefCount(rtr));

    // The original file lets go: the keeper alone holds the resource.
    Resolve::ReleaseHandle(original);
    EXPECT_EQ(1u, handler->GetRefCount(rtr));
    EXPECT_EQ(0xB2, FirstByte());
}

TEST_F(ResolveLiveUpdateTest, RequestsThatCannotBeServedAreAnsweredAtOnce)
{
    RecordingToolLink link;
    ResolveObject* loaded = Resolve::Load(WriteData("known", 1, 0xC3).c_str());
    ASSERT_TRUE(PumpUntilLoaded(loaded));
    struct Case
    {
        const char* name;
        std::string file;
        const char* logged;
    } kCases[] = {
        {"missing file", Path("missing"), "ResolveUpdate #1 failed on"},
        {"file loaded under that name", Path("known"), "is loaded under that name already"},
        {"path outside the data root", "/etc/passwd", "not a file name below the data root"},
        {"upward path", "../known.drm", "not a file name below the data root"},
    };
    uint32 updateId = 0;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ++updateId;
        test::ScopedTraceCapture trace;
        link.m_messages.clear();
        EXPECT_EQ(kGUICallbackHandled, Send(ResolveUpdate::kMsgUpdate, updateId, c.file));
        EXPECT_TRUE(EndedWith(link, updateId));
        EXPECT_NE(std::string::npos, trace.Text().find(c.logged)) << trace.Text();
    }

    // Keep requests: a resident resource is kept once; others are logged.
    const uint32 keep[3] = {SECTION_VUV_DATA, 500, 0};
    SkarnGuiMsg msg = {ResolveUpdate::kMsgKeepResource, 12, 0};
    ResolveSection* handler = GetSectionHandler(SECTION_VUV_DATA);
    const int32 rtr = handler->FindResource(500);
    EXPECT_EQ(kGUICallbackHandled, ResolveUpdate::OnToolMessage(&msg, keep));
    EXPECT_EQ(kGUICallbackHandled, ResolveUpdate::OnToolMessage(&msg, keep));
    EXPECT_EQ(2u, handler->GetRefCount(rtr));
    const uint32 absent[3] = {SECTION_VUV_DATA, 501, 0};
    const uint32 badType[3] = {99, 500, 0};
    test::ScopedTraceCapture trace;
    test::ScopedAssertRecorder asserts;
    ResolveUpdate::OnToolMessage(&msg, absent);
    ResolveUpdate::OnToolMessage(&msg, badType);
    SkarnGuiMsg shortMsg = {ResolveUpdate::kMsgKeepResource, 8, 0};
    ResolveUpdate::OnToolMessage(&shortMsg, keep);
    EXPECT_NE(std::string::npos, trace.Text().find("but the resource is currently not loaded!"));
    EXPECT_NE(std::string::npos, trace.Text().find("keep request ignored"));
    EXPECT_NE(std::string::npos, trace.Text().find("is too short"));
    EXPECT_EQ(0u, asserts.Count()) << "bytes from the tool raise no assertion";
    Resolve::ReleaseHandle(loaded);
}
} // namespace
} // namespace kiv
