#include "kivResource/VUVDataSection.h"

#include "SectionAsserts.h"

#include "kivResource/BinaryObject.h"
#include "kivResource/DRMFormat.h"
#include "kivResource/ResourceTypeHandler.h"
#include "kivSys/Alloc.h"
#include "kivSys/DebugFont.h"
#include "kivSys/GameShell.h"
#include "kivSys/HashTable.h"
#include "kivSys/Option.h"
#include "kivSys/OptionManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kiv
{
namespace
{
DRMSectionHeader VUVRecord(uint32 id, uint32 size, uint32 resourceType, uint16 version, bool debugData)
{
    DRMSectionHeader h;
    std::memset(&h, 0, sizeof(h));
    h.dataSize = size;
    h.type = SECTION_VUV_DATA;
    h.versionID = version;
    h.packed = (resourceType << 1) | (debugData ? 1u : 0u);
    h.id = id;
    h.specMask = 1;
    return h;
}

// Records the hooks of one resource type, in order.
struct RecordingTypeHandler : ResourceTypeHandler
{
    void HandleResourceRelocated(uint32 id) override { m_calls += "relocated:" + std::to_string(id) + " "; }
    void HandleResourceLoaded(uint32 id) override { m_calls += "loaded:" + std::to_string(id) + " "; }
    void HandleResourceUnloaded(uint32 id) override { m_calls += "unloaded:" + std::to_string(id) + " "; }
    std::string m_calls;
};

class VUVDataSectionTest : public ::testing::Test
{
protected:
    enum
    {
        kType = 17,
    };

    void SetUp() override
    {
        m_ownHeap = GetResolveHeap() == nullptr;
        if (m_ownHeap)
            SetResolveHeap(Alloc::GetDefaultHeapAllocator());
        m_handler = KIV_NEW(VUVDataSection, kMemTagMisc);
        RegisterResourceTypeHandler(kType, &m_hooks);
    }
    void TearDown() override
    {
        RegisterResourceTypeHandler(kType, nullptr);
        KIV_DELETE(m_handler);
        if (m_ownHeap)
            SetResolveHeap(nullptr);
    }

    // Start, data, relocation (after `patch` may fix up words as the loader
    // would), ready. Returns the rtrID.
    int32 Load(uint32 id, const std::vector<uint8>& bytes, bool debugData = false, uint16 version = 1,
               void (*patch)(uint8* data) = nullptr)
    {
        const DRMSectionHeader rec = VUVRecord(id, uint32(bytes.size()), kType, version, debugData);
        bool resident = false;
        const int32 rtr = m_handler->StartResource(nullptr, id, kType, version, uint32(bytes.size()), resident);
        if (rtr == INVALID_RTRID || resident)
            return rtr;
        EXPECT_EQ(nullptr, VUVDataSection::GetData(id)) << "streaming data are not handed out";
        m_handler->HandleResourceData(rtr, bytes.data(), uint32(bytes.size()), 0);
        if (patch)
            patch(static_cast<uint8*>(m_handler->GetBaseResourcePointer(rtr)));
        m_handler->HandleResourceRelocated(rtr, rec);
        m_handler->HandleResourceReady(rtr, rec);
        return rtr;
    }

    bool m_ownHeap = false;
    VUVDataSection* m_handler = nullptr;
    RecordingTypeHandler m_hooks;
};

// 8 bytes of root data, then a description with one sub-section over them,
// its pointer word and the trailer (48 bytes). The pointers are written by
// PatchDescription, as relocation would.
std::vector<uint8> WithDescription()
{
    std::vector<uint8> b(48, 0);
    std::memcpy(b.data(), "ROOTDATA", 8);
    const uint32 object[2] = {1, BinaryObject::kRunTimeFlags}; // bogus ownership bits from the file
    std::memcpy(b.data() + 8, object, 8);
    const uint32 record[3] = {0x1234, 8, 3};
    std::memcpy(b.data() + 24, record, 12);
    const uint32 trailer = VUVDataSection::kTrailer;
    std::memcpy(b.data() + 44, &trailer, 4);
    return b;
}

void Put(uint8* data, uint32 at, const void* p)
{
    const uint32 address = uint32(reinterpret_cast<uintptr_t>(p));
    std::memcpy(data + at, &address, 4);
}

void PatchDescription(uint8* d)
{
    Put(d, 16, d + 20); // object -> record array
    Put(d, 20, d + 24); // array[0] -> record
    Put(d, 36, d);      // record -> root data
    Put(d, 40, d + 8);  // trailer word -> object
}

void PatchDescriptionOutside(uint8* d)
{
    PatchDescription(d);
    Put(d, 20, d + 4096); // the record is not in the section
}

TEST_F(VUVDataSectionTest, DataAreFoundByIdOnceReady)
{
    const std::vector<uint8> bytes = {1, 2, 3, 4, 5};
    const int32 rtr = Load(33, bytes);
    ASSERT_EQ(33, rtr);
    const uint8* data = static_cast<const uint8*>(VUVDataSection::GetData(33));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0, std::memcmp(data, bytes.data(), bytes.size()));
    EXPECT_EQ(nullptr, VUVDataSection::GetData(34));
    EXPECT_TRUE(VUVDataSection::IsResident(33));
    EXPECT_EQ(int32(kType), VUVDataSection::GetResourceType(33));
    EXPECT_EQ(-1, VUVDataSection::GetResourceType(34));
    EXPECT_EQ(5u, m_handler->GetResourceSize(rtr));
    EXPECT_EQ(rtr, m_handler->FindResource(33));
    EXPECT_EQ(INVALID_RTRID, m_handler->FindResource(34));
    EXPECT_EQ("relocated:33 loaded:33 ", m_hooks.m_calls);
    EXPECT_EQ(nullptr, *VUVDataSection::GetBinaryObjectSlot(33)) << "no debug data, no binary object";
    m_handler->ReleaseResource(rtr);
    EXPECT_FALSE(VUVDataSection::IsResident(33));
}

TEST_F(VUVDataSectionTest, SharedIdUnloadsOnlyAtTheLastRelease)
{
    const int32 rtr = Load(40, {9, 9, 9, 9});
    bool resident = false;
    EXPECT_EQ(rtr, m_handler->StartResource(nullptr, 40, kType, 1, 4, resident));
    EXPECT_TRUE(resident);
    EXPECT_EQ(2u, m_handler->GetRefCountById(40));
    m_hooks.m_calls.clear();
    m_handler->ReleaseResource(nullptr, rtr);
    EXPECT_EQ("", m_hooks.m_calls);
    EXPECT_NE(nullptr, VUVDataSection::GetData(40));
    m_handler->ReleaseResource(nullptr, rtr);
    EXPECT_EQ("unloaded:40 ", m_hooks.m_calls);
    EXPECT_EQ(0u, VUVDataSection::GetNumEntries());
}

TEST_F(VUVDataSectionTest, DescriptionBecomesTheBinaryObjectAndItsPrimaryDataAreHandedOut)
{
    Load(50, WithDescription(), true, 1, &PatchDescription);
    BinaryObject* object = *VUVDataSection::GetBinaryObjectSlot(50);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(uint32(BinaryObject::kFlagRelocated | BinaryObject::kFlagLoaded), object->m_flags)
        << "ownership bits from the file are cleared";
    EXPECT_EQ(0u, object->m_ppSubSections[0]->m_flags);
    EXPECT_EQ(object->GetPrimaryData(), VUVDataSection::GetData(50));
    EXPECT_EQ(0, std::memcmp(VUVDataSection::GetData(50), "ROOTDATA", 8));

    // The same bytes without the debug-data bit in the record: no binary object.
    Load(51, WithDescription(), false, 1, &PatchDescription);
    EXPECT_EQ(nullptr, *VUVDataSection::GetBinaryObjectSlot(51));
    m_handler->ReleaseResource(50);
    m_handler->ReleaseResource(51);
}

TEST_F(VUVDataSectionTest, DamagedDescriptionIsReportedAndIgnored)
{
    struct Case
    {
        const char* what;
        void (*patch)(uint8*);
        uint32 trailerOffset;
    } kCases[] = {
        {"record outside the section", &PatchDescriptionOutside, 40},
        {"object pointer outside", [](uint8* d) { PatchDescription(d); Put(d, 40, d + 100000); }, 40},
        {"object pointer misaligned", [](uint8* d) { PatchDescription(d); Put(d, 40, d + 9); }, 40},
        {"no sub-sections", [](uint8* d) { PatchDescription(d); std::memset(d + 8, 0, 4); }, 40},
    };
    uint32 id = 60;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        test::ScopedAssertRecorder asserts;
        Load(++id, WithDescription(), true, 1, c.patch);
        EXPECT_ASSERT_COUNT(asserts, 1);
        EXPECT_ASSERTED(asserts, "damaged live-edit description");
        EXPECT_EQ(nullptr, *VUVDataSection::GetBinaryObjectSlot(id));
        EXPECT_EQ(0, std::memcmp(VUVDataSection::GetData(id), "ROOTDATA", 8)) << "the data still load";
        m_handler->ReleaseResource(int32(id));
    }
}

TEST_F(VUVDataSectionTest, DataPastTheSectionAreDropped)
{
    bool resident = false;
    const int32 rtr = m_handler->StartResource(nullptr, 70, kType, 1, 4, resident);
    test::ScopedAssertRecorder asserts;
    const uint8 bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(8u, m_handler->HandleResourceData(rtr, bytes, 8, 0));
    EXPECT_EQ(2u, m_handler->HandleResourceData(rtr, bytes, 2, 3));
    EXPECT_ASSERT_COUNT(asserts, 2);
    m_handler->HandleResourceCancel(nullptr, rtr);
    EXPECT_FALSE(VUVDataSection::IsResident(70));
}

TEST_F(VUVDataSectionTest, VersionUpdateReplacesTheEntryAndKeepsItsCount)
{
    const int32 rtr = Load(80, {1, 1, 1, 1}, false, 1);
    bool resident = false;
    m_handler->StartResource(nullptr, 80, kType, 1, 4, resident);
    m_hooks.m_calls.clear();
    const DRMSectionHeader rec = VUVRecord(80, 6, kType, 2, false);
    m_handler->UpdateResource(rtr, rec);
    EXPECT_EQ("unloaded:80 ", m_hooks.m_calls);
    EXPECT_EQ(2u, m_handler->GetRefCount(rtr));
    EXPECT_EQ(2u, m_handler->GetResourceVersion(rtr));
    EXPECT_EQ(nullptr, VUVDataSection::GetData(80)) << "streaming again";
    const uint8 bytes[6] = {2, 2, 2, 2, 2, 2};
    m_handler->HandleResourceData(rtr, bytes, 6, 0);
    m_handler->HandleResourceRelocated(rtr, rec);
    m_handler->HandleResourceReady(rtr, rec);
    EXPECT_EQ(0, std::memcmp(VUVDataSection::GetData(80), bytes, 6));
    m_handler->ReleaseResource(rtr);
    m_handler->ReleaseResource(rtr);
    EXPECT_FALSE(VUVDataSection::IsResident(80));
}

TEST_F(VUVDataSectionTest, ToolResourcesAreMadeAndReplaced)
{
    EXPECT_FALSE(m_handler->ReplaceToolResource(90, kType, 1, 0, 0, 0));
    EXPECT_TRUE(m_handler->CreateToolResource(90, kType, 1, 0, 0, 0));
    EXPECT_FALSE(m_handler->CreateToolResource(90, kType, 1, 0, 0, 0));
    EXPECT_EQ(1u, m_handler->GetRefCountById(90));
    EXPECT_EQ(0u, m_handler->GetResourceSize(90));
    BinaryObject* object = VUVDataSection::CreateBinaryObject(90, 0xABCD);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(0xABCDu, object->m_ppSubSections[0]->m_hash);
    EXPECT_EQ(object, VUVDataSection::CreateBinaryObject(90, 0xABCD));

    m_hooks.m_calls.clear();
    EXPECT_TRUE(VUVDataSection::Reannounce(90));
    EXPECT_EQ("relocated:90 loaded:90 ", m_hooks.m_calls);
    EXPECT_EQ(uint32(BinaryObject::kFlagAllocated | BinaryObject::kFlagRelocated | BinaryObject::kFlagLoaded),
              object->m_flags);

    EXPECT_TRUE(m_handler->ReplaceToolResource(90, kType, 2, 0, 0, 0));
    EXPECT_EQ(2u, m_handler->GetRefCountById(90));
    EXPECT_EQ(nullptr, *VUVDataSection::GetBinaryObjectSlot(90));
    EXPECT_FALSE(VUVDataSection::Reannounce(91));
    m_handler->ReleaseResource(90);
    m_handler->ReleaseResource(90);
    EXPECT_FALSE(VUVDataSection::IsResident(90));
}

TEST_F(VUVDataSectionTest, UnknownIdsAssertAndAnswerNothing)
{
    test::ScopedAssertRecorder asserts;
    m_handler->ReleaseResource(5);
    EXPECT_EQ(nullptr, m_handler->GetBaseResourcePointer(5));
    EXPECT_EQ(0u, m_handler->GetRefCount(5));
    EXPECT_ASSERTED(asserts, "pResourceEntry");
    EXPECT_EQ(0u, m_handler->GetRefCountById(5));
}

TEST_F(VUVDataSectionTest, HashSizeOptionRebuildsTheTable)
{
    for (uint32 id = 1; id <= 40; ++id)
        Load(id, {uint8(id)});
    EXPECT_EQ(ClosestPrime(VUVDataSection::kDefaultHashSize), VUVDataSection::GetBucketCount());
    OptionBase* option = OptionManager::Get()->FindOptionByName("dtpdatahashsize");
    ASSERT_NE(nullptr, option);
    Option<int>* hashSize = static_cast<Option<int>*>(option);

    struct Case
    {
        int value;
        bool growable;
        uint32 buckets;
    } kCases[] = {{53, false, 53}, {0, true, 41}, {97, false, 97}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.value);
        hashSize->Set(c.value);
        EXPECT_EQ(c.growable, VUVDataSection::IsTableGrowable());
        if (!c.growable)
        {
            EXPECT_EQ(ClosestPrime(c.buckets), VUVDataSection::GetBucketCount());
        }
        uint32 counts[16];
        const uint32 buckets = VUVDataSection::GetChainStats(counts);
        uint32 total = 0, items = 0;
        for (uint32 n = 0; n < 16; ++n)
        {
            total += counts[n];
            items += n * counts[n];
        }
        EXPECT_EQ(buckets, total);
        EXPECT_EQ(40u, items);
        for (uint32 id = 1; id <= 40; ++id)
            ASSERT_EQ(id, *static_cast<const uint8*>(VUVDataSection::GetData(id)));
    }
    {
        test::ScopedAssertRecorder asserts; // refused: not one of the choices
        hashSize->Set(1000);
    }
    EXPECT_EQ(ClosestPrime(97), VUVDataSection::GetBucketCount());
    hashSize->Set(int(VUVDataSection::kDefaultHashSize));
    for (uint32 id = 1; id <= 40; ++id)
        m_handler->ReleaseResource(int32(id));
}

std::vector<std::string> s_printed;
void CapturePrint(const char* text)
{
    s_printed.push_back(text);
}

TEST_F(VUVDataSectionTest, HashStatsAreDrawnEachFrameWhileShown)
{
    ASSERT_NE(nullptr, g_pGameShell);
    const uint32 before = g_pGameShell->GetNumUpdateLoopCallbacks();
    KIV_DELETE(m_handler);
    EXPECT_EQ(before - 1, g_pGameShell->GetNumUpdateLoopCallbacks());
    m_handler = KIV_NEW(VUVDataSection, kMemTagMisc);
    ASSERT_EQ(before, g_pGameShell->GetNumUpdateLoopCallbacks());
    UpdateLoopCallback* frame = g_pGameShell->GetUpdateLoopCallback(before - 1);
    for (uint32 id = 1; id <= 3; ++id)
        Load(id, {1});

    Font::PrintHandler previous = Font::GetPrintHandler();
    Font::SetPrintHandler(&CapturePrint);
    s_printed.clear();
    frame->Update();
    EXPECT_TRUE(s_printed.empty()) << "off by default";
    Option<bool>* show = static_cast<Option<bool>*>(OptionManager::Get()->FindOptionByName("dtpdatahashstats"));
    ASSERT_NE(nullptr, show);
    show->Set(true);
    frame->Update();
    show->Set(false);
    Font::SetPrintHandler(previous);

    ASSERT_EQ(17u, s_printed.size());
    char first[64];
    std::snprintf(first, sizeof(first), "%d buckets / 3 items", int(VUVDataSection::GetBucketCount()));
    EXPECT_EQ(first, s_printed[0]);
    EXPECT_EQ(" 1 items:   3 buckets", s_printed[2]);
    EXPECT_EQ("15+ items:   0 buckets", s_printed[16]);
    for (uint32 id = 1; id <= 3; ++id)
        m_handler->ReleaseResource(int32(id));
}
} // namespace
} // namespace kiv
