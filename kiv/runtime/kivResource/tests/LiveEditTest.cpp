// Live edit of design data: real-time edit messages applied to a loaded
// resource's binary object, batches with held runtime callbacks, and edits
// that switch live edit off.

#include "RecordingToolLink.h"

#include "contentwriter/DrmBuilder.h"
#include "kivResource/BinaryObject.h"
#include "kivResource/BinaryObjectEdit.h"
#include "kivResource/Resolve.h"
#include "kivResource/ResolveObject.h"
#include "kivResource/VUVDataSection.h"
#include "testsupport/AssertRecorder.h"
#include "testsupport/ResolveFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kiv
{
namespace
{
using test::RecordingToolLink;

std::vector<std::string> g_liveEditCalls;

void LiveEditTestCallback(const char* name, uint32 changeType, uint32, const void*, uint32 state, void* changed,
                          uint32, uint32, void*, uint32)
{
    const uint8* p = static_cast<const uint8*>(changed);
    g_liveEditCalls.push_back(std::string(name) + ":" + std::to_string(changeType) + ":" + std::to_string(state) +
                              ":" + std::to_string(p ? p[0] : 999));
}

BinaryObjectCallback s_liveEditTestCallback = {"LiveEditTestWatch", &LiveEditTestCallback, nullptr};

void LiveEditPut32(content::Bytes& b, size_t at, uint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8(v >> (8 * i));
}

class LiveEditTest : public test::ResolveFixture
{
protected:
    enum : uint32
    {
        kRoot = 0xFEED,
        kId = 720,
    };
    void SetUp() override
    {
        test::ResolveFixture::SetUp();
        BinaryObjectCallbacks::Get().Register(&s_liveEditTestCallback);
        g_liveEditCalls.clear();
        // Root data of 12 bytes; the description at 12: object {1, 0, array}
        // at 12, array[0] at 24, record {hash, 12, 0, root} at 28.
        content::Bytes description(32, 0);
        LiveEditPut32(description, 0, 1);
        LiveEditPut32(description, 16, kRoot);
        LiveEditPut32(description, 20, 12);
        content::DrmBuilder b;
        b.AddVUVSection("design", kId, 1, 3, content::Bytes(12, 0x11), &description);
        b.AddVUVSection("plain", kId + 1, 1, 3, content::Bytes(8, 0x22));
        b.AddPointer("design", 20, "design", 24);
        b.AddPointer("design", 24, "design", 28);
        b.AddPointer("design", 40, "design", 0);
        m_file = Resolve::Load(Write("liveedit", b).c_str());
        ASSERT_TRUE(PumpUntilLoaded(m_file));
    }
    void TearDown() override
    {
        Resolve::ReleaseHandle(m_file);
        BinaryObjectCallbacks::Get().Remove(&s_liveEditTestCallback);
        test::ResolveFixture::TearDown();
    }
    // Sends one edit message through the link's receiver.
    static void Edit(uint32 kind, uint32 batch, uint32 resource, std::vector<uint32> words,
                     const std::vector<uint8>& tail = {})
    {
        std::vector<uint8> payload(8 + words.size() * 4);
        std::memcpy(payload.data(), &batch, 4);
        std::memcpy(payload.data() + 4, &resource, 4);
        if (!words.empty())
            std::memcpy(payload.data() + 8, words.data(), words.size() * 4);
        payload.insert(payload.end(), tail.begin(), tail.end());
        SkarnGuiMsg msg = {BinaryObjectEdit::kMsgRealTimeEdit, uint16(payload.size()), kind};
        BinaryObjectEdit::Receive(&msg, payload.data());
    }
    static std::vector<uint8> Callback(uint8 type, const char* name)
    {
        std::vector<uint8> tail(1, type);
        tail.insert(tail.end(), name, name + std::strlen(name) + 1);
        return tail;
    }
    static const uint8* Data() { return static_cast<const uint8*>(VUVDataSection::GetData(kId)); }
    static BinaryObject* Object() { return *VUVDataSection::GetBinaryObjectSlot(kId); }

    ResolveObject* m_file = nullptr;
};

TEST_F(LiveEditTest, EditsReachTheDataThatGetDataHandsOut)
{
    // Bits 4..11: the high nibble of byte 0 and the low nibble of byte 1.
    Edit(BinaryObjectEdit::kSetBinary, 0, kId, {kRoot, 96, 4, 8}, {0xAB, 0xCD});
    ASSERT_NE(nullptr, Data());
    EXPECT_EQ(0xA1, Data()[0]);
    EXPECT_EQ(0x1D, Data()[1]);
    EXPECT_EQ(0x11, Data()[2]);

    // A new sub-section, sized, written and pointed at from the root.
    Edit(BinaryObjectEdit::kCreateSubSection, 0, kId, {0xBEEF});
    Edit(BinaryObjectEdit::kResizeSubSection, 0, kId, {0xBEEF, 0, 64});
    Edit(BinaryObjectEdit::kSetBinary, 0, kId, {0xBEEF, 64, 16, 16}, {0x34, 0x12});
    Edit(BinaryObjectEdit::kSetPointer, 0, kId, {kRoot, 96, 32, 0xBEEF, 16});
    BinaryObject* object = Object();
    ASSERT_EQ(2u, object->m_numSubSections);
    const BinaryObjectSubSection* sub = object->m_ppSubSections[1];
    EXPECT_EQ(8u, sub->m_size);
    EXPECT_EQ(0x34, sub->m_pData[2]);
    uint32 pointer;
    std::memcpy(&pointer, Data() + 4, 4);
    EXPECT_EQ(uint32(uintptr_t(sub->m_pData + 2)), pointer);
    // Moved within the sub-section: the uncovered source bytes become zero.
    Edit(BinaryObjectEdit::kMoveBinary, 0, kId, {0xBEEF, 16, 32, 16});
    EXPECT_EQ(0, sub->m_pData[2]);
    EXPECT_EQ(0x34, sub->m_pData[4]);
    EXPECT_EQ(0x12, sub->m_pData[5]);
    Edit(BinaryObjectEdit::kRemoveSubSection, 0, kId, {0xBEEF});
    EXPECT_EQ(1u, object->m_numSubSections);
    EXPECT_EQ(0u, object->m_flags & BinaryObject::kFlagLiveEditDisabled);

    // A resource built without debug information is left alone.
    test::ScopedTraceCapture trace;
    Edit(BinaryObjectEdit::kSetBinary, 0, kId + 1, {kRoot, 64, 0, 8}, {0x99});
    EXPECT_NE(std::string::npos, trace.Text().find("cannot find binary object for resource id \"721\""));
    EXPECT_EQ(0x22, static_cast<const uint8*>(VUVDataSection::GetData(kId + 1))[0]);
}

TEST_F(LiveEditTest, AnEditThatCannotBeAppliedSwitchesLiveEditOff)
{
    RecordingToolLink link;
    test::ScopedAssertRecorder asserts;
    test::ScopedTraceCapture trace;
    // The root has bytes: it cannot grow.
    Edit(BinaryObjectEdit::kResizeSubSection, 0, kId, {kRoot, 96, 256});
    EXPECT_NE(0u, Object()->m_flags & BinaryObject::kFlagLiveEditDisabled);
    EXPECT_NE(std::string::npos, trace.Text().find("===> Disabling live edit for resource id \"720\"!"));
    ASSERT_EQ(1u, link.m_messages.size());
    EXPECT_EQ(BinaryObjectEdit::kMsgRealTimeEdit, link.m_messages[0].id);
    EXPECT_EQ(uint32(BinaryObjectEdit::kLiveEditDisabled), link.m_messages[0].type);
    EXPECT_NE(std::string::npos,
              std::string(reinterpret_cast<const char*>(link.m_messages[0].payload.data() + 8)).find("Cannot resize the primary"));
    // Later edits are accepted and change nothing.
    Edit(BinaryObjectEdit::kSetBinary, 0, kId, {kRoot, 96, 0, 8}, {0x77});
    EXPECT_EQ(0x11, Data()[0]);
    EXPECT_EQ(0u, asserts.Count());
}

// Regression: a resize to hundreds of megabytes went to the allocator, whose
// out-of-memory report ended the game.
TEST_F(LiveEditTest, AnAbsurdSubSectionSizeSwitchesLiveEditOff)
{
    RecordingToolLink link;
    test::ScopedAssertRecorder asserts;
    test::ScopedTraceCapture trace;
    Edit(BinaryObjectEdit::kCreateSubSection, 0, kId, {0xBEEF});
    Edit(BinaryObjectEdit::kResizeSubSection, 0, kId, {0xBEEF, 0, 0xFFFFFFF8u});
    EXPECT_NE(0u, Object()->m_flags & BinaryObject::kFlagLiveEditDisabled);
    EXPECT_NE(std::string::npos, trace.Text().find("cannot resize sub-section #0x0000beef#"));
    ASSERT_EQ(2u, Object()->m_numSubSections);
    EXPECT_EQ(0u, Object()->m_ppSubSections[1]->m_size);
    EXPECT_EQ(0u, asserts.Count());
}

TEST_F(LiveEditTest, MessagesShorterThanTheirFieldsChangeNothing)
{
    test::ScopedAssertRecorder asserts;
    struct Case
    {
        const char* name;
        uint32 kind;
        std::vector<uint32> words;
        std::vector<uint8> tail;
    } kCases[] = {
        {"SetBinary without its data", BinaryObjectEdit::kSetBinary, {kRoot, 96, 0, 64}, {1, 2}},
        {"SetBinary past the sub-section", BinaryObjectEdit::kSetBinary, {kRoot, 96, 90, 16}, {1, 2, 3}},
        {"Resize without sizes", BinaryObjectEdit::kResizeSubSection, {kRoot}, {}},
        {"Callback name without terminator", BinaryObjectEdit::kRuntimeCallback, {kRoot, 0, 8, kRoot, 0}, {2, 'L'}},
        {"unknown kind", 99, {}, {}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Edit(c.kind, 0, kId, c.words, c.tail);
        EXPECT_EQ(0x11, Data()[0]);
        EXPECT_EQ(0x11, Data()[11]);
    }
    EXPECT_EQ(0u, asserts.Count()) << "bytes from the tool raise no assertion";
    EXPECT_TRUE(g_liveEditCalls.empty());
}

TEST_F(LiveEditTest, ABatchRunsItsHeldCallbacksAroundItsEdits)
{
    const uint32 batch = 5;
    Edit(BinaryObjectEdit::kBeginChangeBlock, batch, kId, {0x2});
    Edit(BinaryObjectEdit::kRuntimeCallback, batch, kId, {kRoot, 0, 8, kRoot, 0}, Callback(kChangePostModify, "LiveEditTestWatch"));
    Edit(BinaryObjectEdit::kSetBinary, batch, kId, {kRoot, 96, 0, 8}, {0x42});
    Edit(BinaryObjectEdit::kRuntimeCallback, batch, kId, {kRoot, 0, 8, kRoot, 0}, Callback(kChangePreModify, "LiveEditTestWatch"));
    EXPECT_EQ(1u, BinaryObjectEdit::GetNumOpenBatches());
    EXPECT_EQ(0x11, Data()[0]) << "nothing applies before the block closes";
    Edit(BinaryObjectEdit::kEndChangeBlock, batch, kId, {});
    EXPECT_EQ(0u, BinaryObjectEdit::GetNumOpenBatches());
    EXPECT_EQ(0x42, Data()[0]);
    // The pre-change callback saw the old byte, the post-change one the new byte.
    EXPECT_EQ((std::vector<std::string>{"LiveEditTestWatch:1:3:17", "LiveEditTestWatch:2:3:66"}), g_liveEditCalls);
}

TEST_F(LiveEditTest, NineOpenBatchesDoubleTheSlots)
{
    VUVDataSection* vuv = static_cast<VUVDataSection*>(GetSectionHandler(SECTION_VUV_DATA));
    ASSERT_NE(nullptr, vuv);
    test::ScopedTraceCapture trace;
    for (uint32 i = 0; i < 9; ++i)
    {
        // Resources the tool introduces: each gets a binary object.
        std::vector<uint8> tail = {1, 0, 3};
        Edit(BinaryObjectEdit::kIntroduceResource, 0, 800 + i, {0xA000 + i}, tail);
        ASSERT_NE(nullptr, VUVDataSection::GetBinaryObjectSlot(800 + i));
        ASSERT_NE(nullptr, *VUVDataSection::GetBinaryObjectSlot(800 + i));
        Edit(BinaryObjectEdit::kBeginChangeBlock, 7, 800 + i, {0});
    }
    EXPECT_EQ(9u, BinaryObjectEdit::GetNumOpenBatches());
    EXPECT_EQ(16u, BinaryObjectEdit::GetNumBatchSlots());
    EXPECT_NE(std::string::npos, trace.Text().find("Enlarging number of batch buffer slots from 8 to 16"));
    for (uint32 i = 0; i < 9; ++i)
        Edit(BinaryObjectEdit::kEndChangeBlock, 7, 800 + i, {});
    EXPECT_EQ(0u, BinaryObjectEdit::GetNumOpenBatches());
    for (uint32 i = 0; i < 9; ++i)
        vuv->ReleaseResource(int32(800 + i));
}
} // namespace
} // namespace kiv
