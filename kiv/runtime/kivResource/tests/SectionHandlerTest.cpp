// Section handlers on their own: the table, the base behaviour and the four
// handlers that only hold bytes.

#include "kivResource/AnimComponents.h"
#include "kivResource/DRMFormat.h"
#include "kivResource/AnimationSection.h"
#include "kivResource/EmptySection.h"
#include "kivResource/GenericSection.h"
#include "kivResource/HeldDataSection.h"
#include "kivResource/ResolveSection.h"

#include "kivSys/Alloc.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kiv
{
namespace
{
class SectionHandlerTest : public ::testing::Test
{
protected:
    SectionHandlerTest() { SetResolveHeap(Alloc::GetDefaultHeapAllocator()); }
    ~SectionHandlerTest() override { SetResolveHeap(nullptr); }
};

// A handler that implements only the pure operations.
class BareSection : public ResolveSection
{
public:
    uint32 HandleResourceData(int32, const void*, uint32 size, uint32) override { return size; }
    void HandleResourceRelocated(int32, const DRMSectionHeader&) override {}
    void* GetBaseResourcePointer(int32) override { return &m_word; }
    uint32 GetResourceSize(int32) override { return 4; }
    uint32 GetRefCount(int32) override { return 1; }
    uint32 GetRefCountById(uint32) override { return 1; }
    int32 FindResource(uint32) override { return INVALID_RTRID; }
    uint32 m_word = 0;
};

TEST_F(SectionHandlerTest, UniquenessAndTableFollowTheSectionTypes)
{
    const bool kUnique[NUM_SECTION_TYPES] = {false, false, true, false, false, true, true,
                                             true,  true,  true, true,  true,  true, false};
    for (uint32 type = 0; type < NUM_SECTION_TYPES; ++type)
        EXPECT_EQ(kUnique[type], SECTION_IsUnique(type)) << type;

    CreateSectionHandlers();
    for (uint32 type = 0; type < NUM_SECTION_TYPES; ++type)
    {
        const bool reserved = type == SECTION_RESERVED_3 || type == SECTION_RESERVED_4;
        EXPECT_EQ(reserved, GetSectionHandler(type) == nullptr) << type;
    }
    EXPECT_NE(nullptr, dynamic_cast<EmptySection*>(GetSectionHandler(SECTION_EMPTY)));
    EXPECT_NE(nullptr, dynamic_cast<AnimationSection*>(GetSectionHandler(SECTION_ANIMATION)));
    EXPECT_NE(nullptr, dynamic_cast<CollisionMeshSection*>(GetSectionHandler(SECTION_COLLISION_MESH)));
    DestroySectionHandlers();
    for (uint32 type = 0; type < NUM_SECTION_TYPES; ++type)
        EXPECT_EQ(nullptr, GetSectionHandler(type));

    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(nullptr, GetSectionHandler(NUM_SECTION_TYPES));
    EXPECT_FALSE(SECTION_IsUnique(NUM_SECTION_TYPES));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("type >= SECTION_GENERAL && type < NUM_SECTION_TYPES"));
    EXPECT_TRUE(asserts.Contains("type < NUM_SECTION_TYPES"));
#endif
}

TEST_F(SectionHandlerTest, BaseDefaults)
{
    BareSection h;
    bool resident = false;
    EXPECT_EQ(INVALID_RTRID, h.StartResource(nullptr, 1, 3, 0, 8, resident));
    EXPECT_FALSE(resident);
    EXPECT_EQ(INVALID_RTRID, h.StartResourceReload(1, 0, 8, resident));
    EXPECT_TRUE(resident);
    EXPECT_EQ(&h.m_word, h.GetRelocationBase(5));
    EXPECT_EQ(0, h.GetResourceVersion(5));
    EXPECT_FALSE(h.AddRefIfResident(1));
    EXPECT_FALSE(h.CreateToolResource(1, 0, 0, 0, 0, 0));

    test::ScopedAssertRecorder asserts;
    h.ReleaseResource(nullptr, 5);  // must be overridden
    h.HandleResourceCancel(nullptr, 5);
    DRMSectionHeader header = {};
    h.UpdateResource(5, header);
#if KIV_DEVELOPMENT
    EXPECT_EQ(3u, asserts.Count());
#endif
}

TEST_F(SectionHandlerTest, GenericAndCollisionMeshBlocksAreNeverShared)
{
    GenericSection generic;
    CollisionMeshSection mesh;
    ResolveSection* kHandlers[] = {&generic, &mesh};
    for (ResolveSection* h : kHandlers)
    {
        bool resident = true;
        const int32 a = h->StartResource(nullptr, 7, 0, 0, 12, resident);
        EXPECT_FALSE(resident);
        const int32 b = h->StartResource(nullptr, 7, 0, 0, 12, resident);
        ASSERT_NE(INVALID_RTRID, a);
        EXPECT_NE(a, b);
        EXPECT_EQ(12u, h->HandleResourceData(a, "hello world!", 12, 0));
        EXPECT_EQ(0, std::memcmp(h->GetBaseResourcePointer(a), "hello world!", 12));
        EXPECT_GE(h->GetResourceSize(a), 12u);
        EXPECT_EQ(7, h->FindResource(7));
        EXPECT_EQ(1u, h->GetRefCount(a));
        // A section of 0 bytes still gets a block of its own.
        const int32 empty = h->StartResource(nullptr, 8, 0, 0, 0, resident);
        EXPECT_NE(INVALID_RTRID, empty);
        EXPECT_NE(nullptr, h->GetBaseResourcePointer(empty));
        h->ReleaseResource(nullptr, a);
        h->ReleaseResource(nullptr, b);
        h->ReleaseResource(nullptr, empty);
    }
}

TEST_F(SectionHandlerTest, EmptySectionReportsEverythingResident)
{
    EmptySection h;
    bool resident = false;
    EXPECT_EQ(0, h.StartResource(nullptr, 9, 0, 0, 1000, resident));
    EXPECT_TRUE(resident);
    EXPECT_EQ(INVALID_RTRID, h.FindResource(9));
    EXPECT_EQ(nullptr, h.GetBaseResourcePointer(0));
    EXPECT_EQ(0u, h.GetResourceSize(0));
    h.ReleaseResource(nullptr, 0);
}

TEST_F(SectionHandlerTest, AnimationsAreSharedByIdUntilTheLastRelease)
{
    ANITRACKER_Init();
    AnimationSection h;
    bool resident = true;
    EXPECT_EQ(21999, h.StartResource(nullptr, 21999, 0, 0, 16, resident));
    EXPECT_FALSE(resident);
    h.HandleResourceData(21999, "0123456789abcdef", 16, 0);
    EXPECT_EQ(21999, h.StartResource(nullptr, 21999, 0, 0, 16, resident));
    EXPECT_TRUE(resident);
    EXPECT_EQ(2u, h.GetRefCountById(21999));
    EXPECT_EQ(1u, ANITRACKER_GetNumLoaded());
    EXPECT_EQ(21999, h.FindResource(21999));
    EXPECT_EQ(0, std::memcmp(h.GetBaseResourcePointer(21999), "0123456789abcdef", 16));
    h.ReleaseResource(nullptr, 21999);
    EXPECT_EQ(21999, h.FindResource(21999));
    h.ReleaseResource(nullptr, 21999);
    EXPECT_EQ(INVALID_RTRID, h.FindResource(21999));
    EXPECT_EQ(0u, ANITRACKER_GetNumLoaded());
    EXPECT_FALSE(h.AddRefIfResident(21999));

    // Id 0 resident answers 0 from the tracker: still a started animation.
    EXPECT_EQ(1u, ANITRACKER_Start(0, 4));
    EXPECT_EQ(0u, ANITRACKER_Start(0, 4));
    EXPECT_EQ(0, h.StartResource(nullptr, 0, 0, 0, 4, resident));
    EXPECT_TRUE(resident);
    EXPECT_EQ(3u, ANITRACKER_GetRefCount(0));

    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(INVALID_RTRID, h.StartResource(nullptr, 22000, 0, 0, 4, resident));
    EXPECT_TRUE(resident);
    ANITRACKER_Release(22000);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("animID < 22000"));
    EXPECT_TRUE(asserts.Contains("handle < 22000"));
#endif
    ANITRACKER_Shutdown();
    EXPECT_EQ(0u, ANITRACKER_GetRefCount(0));
}

TEST_F(SectionHandlerTest, HeldDataIsSharedByIdWithItsVersion)
{
    HeldDataSection h(kMemTagMisc);
    bool resident = true;
    const int32 a = h.StartResource(nullptr, 42, 0, 3, 6, resident);
    EXPECT_FALSE(resident);
    h.HandleResourceData(a, "abc", 3, 0);
    h.HandleResourceData(a, "def", 3, 3);
    // Data beyond the resource are not written.
    EXPECT_EQ(4u, h.HandleResourceData(a, "xxxx", 4, 4));
    EXPECT_EQ(a, h.StartResource(nullptr, 42, 0, 3, 6, resident));
    EXPECT_TRUE(resident);
    EXPECT_EQ(2u, h.GetRefCountById(42));
    EXPECT_EQ(3, h.GetResourceVersion(a));
    EXPECT_EQ(0, std::memcmp(h.GetBaseResourcePointer(a), "abcdef", 6));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(h.GetBaseResourcePointer(a)) % 16);
    h.ReleaseResource(nullptr, a);
    EXPECT_EQ(a, h.FindResource(42));
    h.ReleaseResource(nullptr, a);
    EXPECT_EQ(INVALID_RTRID, h.FindResource(42));
    EXPECT_EQ(0u, h.GetNumResident());
}
} // namespace
} // namespace kiv
