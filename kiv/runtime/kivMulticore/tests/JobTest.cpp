#include "kivMulticore/Job.h"
#include "kivMulticore/JobHarness.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kiv
{
namespace
{
alignas(16) uint8 s_bufferA[64];
alignas(16) uint8 s_bufferB[32];

TEST(Job, NewDescriptorIsZeroAndReady)
{
    Job job;
    EXPECT_EQ(-1, job.m_ready);
    EXPECT_EQ(0u, job.m_inputCount);
    EXPECT_EQ(0u, job.m_userDataCount);
    EXPECT_EQ(nullptr, job.m_entry);
}

TEST(Job, InputsFillFromTheFrontUserDataFromTheBack)
{
    Job job;
    job.AddInput(s_bufferA, sizeof(s_bufferA));
    job.AddInput(s_bufferB, sizeof(s_bufferB));
    job.AddUserData(0x1122334455667788ull);
    job.AddUserData(7);
    EXPECT_EQ(s_bufferA, job.m_slots[0].m_input.m_buffer);
    EXPECT_EQ(32u, job.m_slots[1].m_input.m_size);
    EXPECT_EQ(0x1122334455667788ull, job.m_slots[25].m_userData);
    EXPECT_EQ(7u, job.m_slots[24].m_userData);

    Job copy;
    std::memset(copy.m_slots, 0xAB, sizeof(copy.m_slots));
    copy.CopyFrom(job);
    EXPECT_EQ(s_bufferB, copy.m_slots[1].m_input.m_buffer);
    EXPECT_EQ(7u, copy.m_slots[24].m_userData);
    EXPECT_EQ(0xABABABABABABABABull, copy.m_slots[10].m_userData) << "unused slots are not copied";
}

TEST(Job, BuildingChecksAlignmentAndCapacity)
{
    struct Case
    {
        const char* text;
        void (*build)(Job&);
    } const kCases[] = {
        {"!((uint32)buffer & 0x0F)", [](Job& j) { j.AddInput(s_bufferA + 4, 16); }},
        {"!((uint32)sizeInBytes & 0x0F)", [](Job& j) { j.AddInput(s_bufferA, 20); }},
        {"buffer || (sizeInBytes==0)", [](Job& j) { j.AddInput(nullptr, 16); }},
        {"!((uint32)buffer & 0x0F)", [](Job& j) { j.SetOutput(s_bufferA + 8, 16); }},
        {"m_cacheCount < kMaxCacheSources",
         [](Job& j) {
             for (int i = 0; i < 5; ++i)
                 j.AddCache(s_bufferA, 16);
         }},
        {"m_userDataCount + m_inputCount < kMaxInputSourcesAndUserData",
         [](Job& j) {
             for (int i = 0; i < 13; ++i)
                 j.AddInput(s_bufferA, 16);
             for (int i = 0; i < 14; ++i)
                 j.AddUserData(uint64(i));
         }},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        test::ScopedAssertRecorder asserts;
        Job job;
        c.build(job);
#if KIV_DEVELOPMENT
        EXPECT_TRUE(asserts.Contains(c.text));
#endif
        EXPECT_LE(job.m_inputCount + job.m_userDataCount, uint32(Job::kMaxInputSourcesAndUserData));
        EXPECT_LE(job.m_cacheCount, uint32(Job::kMaxCacheSources));
    }
}

// A job kind that checks what its harness hands it.
struct Seen
{
    uint32 inputSize;
    uint64 userData;
    bool scratchAligned;
    bool scratchWritable;
};
Seen s_seen;

class JobHarness_JobProbe : public JobHarness
{
public:
    explicit JobHarness_JobProbe(const Job& job) : JobHarness(job) {}
    void Run() override
    {
        s_seen.inputSize = GetInput(0).m_size;
        s_seen.userData = GetUserData(1);
        s_seen.scratchAligned = (reinterpret_cast<uintptr_t>(GetScratch()) & 15) == 0;
        if (GetScratch())
        {
            std::memset(GetScratch(), 0x5A, m_data.m_scratchSize);
            s_seen.scratchWritable = true;
        }
    }
};
KIV_JOB_ENTRY(JobProbe)

TEST(JobHarness, EntryRunsTheHarnessWithScratchOnTheStack)
{
    Job job;
    job.m_entry = &JobProbe_Entry;
    job.m_scratchSize = 1000;
    job.AddInput(s_bufferA, 48);
    job.AddUserData(1);
    job.AddUserData(99);
    s_seen = Seen();
    job.m_entry(&job);
    EXPECT_EQ(48u, s_seen.inputSize);
    EXPECT_EQ(99u, s_seen.userData) << "user data in the order added";
    EXPECT_TRUE(s_seen.scratchAligned);
    EXPECT_TRUE(s_seen.scratchWritable);
}

TEST(JobHarness, ReadsPastTheCountsAssert)
{
    Job job;
    test::ScopedAssertRecorder asserts;
    JobHarness_JobProbe harness(job);
    EXPECT_EQ(nullptr, harness.GetInput(0).m_buffer);
    EXPECT_EQ(0u, harness.GetUserData(0));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("n < m_data.m_inputCount"));
    EXPECT_TRUE(asserts.Contains("n < m_data.m_userDataCount"));
#endif
}
} // namespace
} // namespace kiv
