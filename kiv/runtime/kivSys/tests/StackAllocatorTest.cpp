#include "kivSys/StackAllocator.h"

#include "kivSys/Alloc.h"
#include "kivSys/AllocGlobals.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using kiv::StackAllocator;
using kiv::uint32;
using kiv::uint8;

namespace
{
const uint32 kTag = kiv::kMemTagMisc;

struct alignas(16) Buffer
{
    uint8 bytes[4096];
};
} // namespace

TEST(StackAllocator, ARequestLargerThanTheChunkSizeGetsAChunkOfItsOwn)
{
    StackAllocator stack(0x7FF0, 0x3FF0, 0);
    EXPECT_EQ(kiv::Allocator::kTypeStack, stack.GetType());
    EXPECT_STREQ("Stack", stack.GetName());
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(0u, stack.GetChunkCount()); // nothing until the first Alloc

    void* p = stack.Alloc(0x5000, kTag);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(1u, stack.GetChunkCount());
    // The chunk is exactly the request (plus header): nothing is left over.
    EXPECT_EQ(0u, stack.GetCurrentFree());
    EXPECT_FALSE(stack.IsEmpty());

    // A small request then opens a chunk of the normal size.
    ASSERT_NE(nullptr, stack.Alloc(16, kTag));
    EXPECT_EQ(2u, stack.GetChunkCount());
    EXPECT_GT(stack.GetCurrentFree(), 0x3FF0u - 64);
}

TEST(StackAllocator, PopMarkFreesNewerChunksAndRestoresTheMarkedTop)
{
    StackAllocator stack(0x100, 0x400, 0);
    ASSERT_NE(nullptr, stack.Alloc(100, kTag));
    const uint32 freeAtMark = stack.GetCurrentFree();
    ASSERT_TRUE(stack.PushMark());
    void* first = stack.Alloc(0x180, kTag);
    ASSERT_NE(nullptr, first);
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(nullptr, stack.Alloc(0x180, kTag));
    EXPECT_EQ(2u, stack.GetChunkCount());
    stack.PopMark();
    EXPECT_EQ(1u, stack.GetChunkCount());
    EXPECT_EQ(freeAtMark, stack.GetCurrentFree());

    // The same steps again land on the same addresses.
    ASSERT_TRUE(stack.PushMark());
    EXPECT_EQ(first, stack.Alloc(0x180, kTag));
    stack.PopMark();
    EXPECT_EQ(freeAtMark, stack.GetCurrentFree());
}

TEST(StackAllocator, MarksNestInLastInFirstOutOrder)
{
    StackAllocator stack(0x100, 0x1000, 0);
    void* base = stack.Alloc(32, kTag);
    ASSERT_NE(nullptr, base);
    const uint32 free0 = stack.GetCurrentFree();
    ASSERT_TRUE(stack.PushMark());
    void* a = stack.Alloc(64, kTag);
    const uint32 free1 = stack.GetCurrentFree();
    ASSERT_TRUE(stack.PushMark());
    void* b = stack.Alloc(64, kTag);
    EXPECT_LT(a, b);
    stack.PopMark();
    EXPECT_EQ(free1, stack.GetCurrentFree());
    // The block made after the inner pop reuses the inner mark's place.
    void* c = stack.Alloc(64, kTag);
    EXPECT_LT(a, c);
    stack.PopMark();
    EXPECT_EQ(free0, stack.GetCurrentFree());
    // Without marks everything goes, and the chunked form is left without chunks.
    stack.PopMark();
    EXPECT_EQ(0u, stack.GetChunkCount());
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(StackAllocator, BufferFormServesFromTheBufferAndFailsWhenFull)
{
    Buffer buffer;
    StackAllocator stack(buffer.bytes, sizeof(buffer.bytes), 0);
    EXPECT_TRUE(stack.IsEmpty());
    uint8* first = static_cast<uint8*>(stack.Alloc(100, kTag));
    ASSERT_NE(nullptr, first);
    EXPECT_GE(first, buffer.bytes);
    EXPECT_LT(first, buffer.bytes + sizeof(buffer.bytes));
    EXPECT_TRUE(stack.InAddressSpace(first));
    // No chunk size: a request that does not fit fails instead of growing.
    EXPECT_EQ(nullptr, stack.Alloc(sizeof(buffer.bytes), kTag));
    EXPECT_EQ(1u, stack.GetChunkCount());

    // PopMark without marks empties the buffer but keeps it.
    stack.PopMark();
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(1u, stack.GetChunkCount());
    EXPECT_EQ(first, stack.Alloc(100, kTag));
}

TEST(StackAllocator, ChunkSizeZeroNeverOpensAChunk)
{
    StackAllocator stack(0x100, 0, 0);
    EXPECT_EQ(nullptr, stack.Alloc(8, kTag));
    EXPECT_FALSE(stack.PushMark());
}

TEST(StackAllocator, BlocksMeetTheAlignment)
{
    for (uint32 align : {4u, 8u, 16u, 64u, 256u})
    {
        SCOPED_TRACE(align);
        StackAllocator stack(0x100, 0x800, align);
        EXPECT_EQ(align, stack.GetAlignment());
        for (uint32 size : {1u, 3u, 17u, 100u, 0x900u})
        {
            void* p = stack.Alloc(size, kTag);
            ASSERT_NE(nullptr, p);
            EXPECT_EQ(0u, (uint32)(size_t)p % align);
        }
    }
}

TEST(StackAllocator, GlobalStackAllocatorExists)
{
    kiv::Allocator* global = kiv::Alloc::GetStackAllocator();
    ASSERT_NE(nullptr, global);
    EXPECT_EQ(kiv::Allocator::kTypeStack, global->GetType());
    StackAllocator* stack = static_cast<StackAllocator*>(global);
    EXPECT_EQ(0x3FF0u, stack->GetChunkSize());
    ASSERT_TRUE(stack->PushMark());
    EXPECT_NE(nullptr, stack->Alloc(1000, kTag));
    stack->PopMark();
}

// Debug mode: blocks carry sizes and headers, can be walked across chunks and
// are checked for corruption.
TEST(StackAllocator, DebugBlocksCanBeWalkedAcrossChunks)
{
    if (!kiv::Alloc::IsDebug())
        GTEST_SKIP() << "alloc debug mode is off in this build";
    StackAllocator stack(0x100, 0x200, 0);
    std::vector<void*> made;
    for (int i = 0; i < 12; ++i)
    {
        kiv::SetAllocationSite(__FILE__, __LINE__);
        made.push_back(stack.Alloc(40 + i, kTag));
        ASSERT_NE(nullptr, made.back());
        EXPECT_GE(stack.GetSize(made.back()), 40u + i);
    }
    EXPECT_GT(stack.GetChunkCount(), 1u);
    std::vector<void*> walked;
    for (kiv::Alloc::BlockIterator it(&stack); it.GetAddress(); it.Next())
        walked.push_back(it.GetAddress());
    EXPECT_EQ(made, walked);
    EXPECT_TRUE(stack.IsValidBlock(made[5]));
    EXPECT_FALSE(stack.IsValidBlock(static_cast<uint8*>(made[5]) + 4));
    EXPECT_TRUE(stack.ReportCorruption());
}

#if KIV_DEVELOPMENT && !KIV_SANITIZE
TEST(StackAllocator, DebugOverrunIsReported)
{
    if (!kiv::Alloc::IsDebug() || !(kiv::Alloc::GetDebugMode() & kiv::kAllocDebugGuards))
        GTEST_SKIP() << "guards are off in this build";
    StackAllocator stack(0x100, 0x400, 0);
    uint8* p = static_cast<uint8*>(stack.Alloc(20, kTag));
    ASSERT_NE(nullptr, stack.Alloc(20, kTag));
    kiv::test::ScopedAssertRecorder asserts;
    p[stack.GetSize(p)] ^= 0xFF;
    EXPECT_FALSE(stack.ReportCorruption());
    EXPECT_TRUE(asserts.Contains("Memory Corrupted"));
    p[stack.GetSize(p)] ^= 0xFF;
    EXPECT_TRUE(stack.ReportCorruption());
}
#endif

// Random pushes, allocations and pops against a model of what must survive.
TEST(StackAllocator, RandomisedMarksKeepLiveBlocksIntact)
{
    struct Case
    {
        const char* name;
        bool buffer;
        uint32 align;
    } const kCases[] = {{"chunked", false, 0}, {"chunked wide", false, 64}, {"buffer", true, 0}};
    std::mt19937 rng(99);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        static Buffer s_buffers[8];
        StackAllocator* stack = c.buffer ? new StackAllocator(s_buffers, sizeof(s_buffers), c.align)
                                         : new StackAllocator(0x100, 0x300, c.align);
        struct Live
        {
            uint8* p;
            uint32 size;
            uint8 fill;
        };
        std::vector<std::vector<Live>> frames(1);
        for (int step = 0; step < 3000; ++step)
        {
            const uint32 r = rng() % 100;
            if (r < 10 && frames.size() < 12)
            {
                if (stack->PushMark())
                    frames.emplace_back();
            }
            else if (r < 20 && frames.size() > 1)
            {
                for (const Live& l : frames.back())
                    for (uint32 k = 0; k < l.size; ++k)
                        ASSERT_EQ(l.fill, l.p[k]);
                frames.pop_back();
                stack->PopMark();
            }
            else
            {
                const uint32 size = 1 + rng() % 300;
                uint8* p = static_cast<uint8*>(stack->Alloc(size, kTag));
                if (!p)
                {
                    ASSERT_TRUE(c.buffer);
                    continue;
                }
                const uint8 fill = (uint8)rng();
                std::memset(p, fill, size);
                frames.back().push_back(Live{p, size, fill});
            }
            if (step % 300 == 0)
            {
                ASSERT_TRUE(stack->ReportCorruption());
            }
        }
        for (const auto& frame : frames)
            for (const Live& l : frame)
                for (uint32 k = 0; k < l.size; ++k)
                    ASSERT_EQ(l.fill, l.p[k]);
        EXPECT_TRUE(stack->ReportCorruption());
        delete stack;
    }
}

#if KIV_SANITIZE
// With the sanitizer, memory released by PopMark is poisoned.
TEST(StackAllocatorDeathTest, UsingMemoryAfterPopMarkIsCaught)
{
    StackAllocator stack(0x100, 0x400, 0);
    ASSERT_TRUE(stack.PushMark());
    uint8* p = static_cast<uint8*>(stack.Alloc(64, kTag));
    stack.PopMark();
    EXPECT_DEATH(p[10] = 1, "use-after-poison");
}
#endif
