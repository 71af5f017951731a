#include "kivFile/DecompressJobs.h"

#include "kivMulticore/Job.h"
#include "kivMulticore/JobHarness.h"
#include "kivSys/Assert.h"

#include <zlib.h>

#include <cstring>

namespace kiv
{
namespace
{
// zlib's allocations come from the job's scratch block: a bump allocator that
// never frees (the whole block dies with the job).
struct ScratchArena
{
    uint8* m_base;
    uint32 m_used;
    uint32 m_size;
};

voidpf ScratchAlloc(voidpf opaque, uInt items, uInt size)
{
    ScratchArena* arena = static_cast<ScratchArena*>(opaque);
    const uint64 bytes = (uint64(items) * size + 15) & ~uint64(15);
    if (arena->m_used + bytes > arena->m_size)
        return Z_NULL;
    void* p = arena->m_base + arena->m_used;
    arena->m_used += uint32(bytes);
    return p;
}

void ScratchFree(voidpf, voidpf)
{
}

void SetResult(uint64 address, int32 code, uint32 outBytes)
{
    if (address == 0)
        return;
    JobInflateResult* result = reinterpret_cast<JobInflateResult*>(uintptr_t(address));
    result->m_outBytes = outBytes;
    __atomic_store_n(&result->m_result, code, __ATOMIC_RELEASE);
}

class JobHarness_JobInflate : public JobHarness
{
public:
    explicit JobHarness_JobInflate(const Job& job) : JobHarness(job) {}
    void Run() override
    {
        const uint8* in = static_cast<const uint8*>(GetInput(0).m_buffer);
        const uint32 inCount = uint32(GetUserData(0));
        uint8* out = static_cast<uint8*>(m_data.m_outputBuffer);
        const uint32 outCount = uint32(GetUserData(1));
        const uint64 resultAddress = m_data.m_userDataCount > 2 ? GetUserData(2) : 0;
        JobInflateResult r = InflateStreams(in, inCount, out, outCount, GetScratch());
        // A submitter that passes a result word handles failures itself (damaged
        // data is not a programming error); one that does not gets the assertion.
        if (resultAddress == 0)
            KIV_ASSERT_MSG(r.m_result == kJobResultOk, "retval2 == 0 || retval2 == 1");
        SetResult(resultAddress, r.m_result, r.m_outBytes);
    }
};

class JobHarness_JobMemCopy : public JobHarness
{
public:
    explicit JobHarness_JobMemCopy(const Job& job) : JobHarness(job) {}
    void Run() override
    {
        const uint8* src = static_cast<const uint8*>(GetInput(0).m_buffer);
        uint8* dest = reinterpret_cast<uint8*>(uintptr_t(GetUserData(0)));
        uint32 count = uint32(GetUserData(1));
        // 16 KiB pieces: what the original scratch-buffer design moved at a time.
        while (count >= kJobMemCopyPiece)
        {
            std::memcpy(dest, src, kJobMemCopyPiece);
            dest += kJobMemCopyPiece;
            src += kJobMemCopyPiece;
            count -= kJobMemCopyPiece;
        }
        if (count)
            std::memcpy(dest, src, count);
    }
};

class JobHarness_JobXInflate : public JobHarness
{
public:
    explicit JobHarness_JobXInflate(const Job& job) : JobHarness(job) {}
    void Run() override
    {
        KIV_ASSERT_MSG(false, "0");
        SetResult(m_data.m_userDataCount > 0 ? GetUserData(0) : 0, kJobResultUnsupported, 0);
    }
};

class JobHarness_JobComplete : public JobHarness
{
public:
    explicit JobHarness_JobComplete(const Job& job) : JobHarness(job) {}
    void Run() override
    {
        uint32* block = reinterpret_cast<uint32*>(uintptr_t(GetUserData(0)));
        const uint64 callback = GetUserData(1);
        for (int i = 0; i < 4; ++i)
            __atomic_store_n(&block[i], 0xFFFFFFFFu, __ATOMIC_RELEASE);
        if (callback != ~uint64(0))
            reinterpret_cast<IJobCompleteCallback*>(uintptr_t(callback))->OnJobComplete();
    }
};
} // namespace

KIV_JOB_ENTRY(JobInflate)
KIV_JOB_ENTRY(JobMemCopy)
KIV_JOB_ENTRY(JobXInflate)
KIV_JOB_ENTRY(JobComplete)

JobInflateResult InflateStreams(const uint8* in, uint32 inCount, uint8* out, uint32 outCount, void* scratch)
{
    JobInflateResult result = {kJobResultOk, 0};
    ScratchArena arena = {static_cast<uint8*>(scratch), 0, scratch ? uint32(kJobInflateScratchSize) : 0};
    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    stream.zalloc = &ScratchAlloc;
    stream.zfree = &ScratchFree;
    stream.opaque = &arena;
    if (inflateInit2(&stream, 15) != Z_OK)
    {
        result.m_result = kJobResultNoMemory;
        return result;
    }
    uint32 inPos = 0;
    uint32 outPos = 0;
    for (;;)
    {
        stream.next_in = const_cast<Bytef*>(in + inPos);
        stream.avail_in = inCount - inPos;
        stream.next_out = out + outPos;
        stream.avail_out = outCount - outPos;
        const int rc = inflate(&stream, Z_SYNC_FLUSH);
        inPos = inCount - stream.avail_in;
        outPos = outCount - stream.avail_out;
        if (rc != Z_STREAM_END)
        {
            // Z_OK here means the stream stopped short: its input ran out (damaged)
            // or the destination is full (the block's size is wrong).
            result.m_result = (rc == Z_OK || rc == Z_BUF_ERROR) && stream.avail_out == 0 ? kJobResultOverflow
                                                                                          : kJobResultBadStream;
            break;
        }
        // The next stream starts on the next 16-byte boundary of the input. The
        // bytes up to it are the padding of the block just decoded: when nothing
        // but padding remains, the run is over (a fresh stream over padding would
        // be a failure on perfectly valid data).
        const uint32 pad = (16 - (inPos & 15)) & 15;
        if (inCount - inPos <= pad)
            break;
        inPos += pad;
        const uint32 alignedOut = (outPos + 15) & ~uint32(15);
        if (alignedOut > outCount)
        {
            result.m_result = kJobResultOverflow;
            break;
        }
        std::memset(out + outPos, 0, alignedOut - outPos);
        outPos = alignedOut;
        inflateReset(&stream);
    }
    inflateEnd(&stream);
    result.m_outBytes = outPos;
    return result;
}

void MakeInflateJob(Job& job, const void* source, uint32 sourceSize, void* dest, uint32 destCapacity,
                    JobInflateResult* result)
{
    job = Job();
    job.m_entry = &JobInflate_Entry;
    job.m_stackSize = kJobStackSize;
    job.m_scratchSize = kJobInflateScratchSize;
    job.AddInput(source, (sourceSize + 15) & ~uint32(15));
    job.SetOutput(dest, (destCapacity + 15) & ~uint32(15));
    job.AddUserData(sourceSize);
    job.AddUserData(destCapacity);
    job.AddUserData(uint64(uintptr_t(result)));
    if (result)
        result->m_result = kJobResultPending;
}

void MakeMemCopyJob(Job& job, const void* source, void* dest, uint32 bytes)
{
    job = Job();
    job.m_entry = &JobMemCopy_Entry;
    job.m_stackSize = kJobStackSize;
    job.AddInput(source, (bytes + 15) & ~uint32(15));
    job.AddUserData(uint64(uintptr_t(dest)));
    job.AddUserData(bytes);
}

void MakeXInflateJob(Job& job, JobInflateResult* result)
{
    job = Job();
    job.m_entry = &JobXInflate_Entry;
    job.m_stackSize = kJobStackSize;
    job.AddUserData(uint64(uintptr_t(result)));
    if (result)
        result->m_result = kJobResultPending;
}

void MakeCompleteJob(Job& job, void* block, IJobCompleteCallback* callback)
{
    job = Job();
    job.m_entry = &JobComplete_Entry;
    job.m_stackSize = kJobStackSize;
    std::memset(block, 0, 16);
    job.AddUserData(uint64(uintptr_t(block)));
    job.AddUserData(callback ? uint64(uintptr_t(callback)) : ~uint64(0));
}

bool IsJobCompleteBlockSet(const void* block)
{
    return __atomic_load_n(static_cast<const uint32*>(block), __ATOMIC_ACQUIRE) == 0xFFFFFFFFu;
}
} // namespace kiv
