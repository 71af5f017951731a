#pragma once
// The job kinds that decode the block container's blocks on the job system's
// workers. Each runs with nothing but its descriptor; the submitter keeps every
// buffer alive until its chain has been waited for.
//
// JobInflate   input 0: compressed bytes (16-aligned, size a multiple of 16)
//              output: destination (16-aligned, size a multiple of 16)
//              user 0: compressed byte count, user 1: destination capacity,
//              user 2 (optional): address of a JobInflateResult
//              scratch: kJobInflateScratchSize (the inflater lives there: no heap)
//   Decodes zlib streams stored back to back, each starting on a 16-byte boundary
//   of the input, writing each output on a 16-byte boundary of the destination
//   (the gap zero-filled).
// JobMemCopy   input 0: source; user 0: destination address; user 1: byte count.
//   Copies in pieces of 16 KiB.
// JobXInflate  the second block codec, which this platform cannot decode: reports
//   a failure (assertion "0", and kJobResultUnsupported when user 0 addresses a
//   JobInflateResult).
// JobComplete  user 0: address of a 16-byte completion block, filled with 0xFF;
//   user 1: -1, or the address of an IJobCompleteCallback to call afterwards.

#include "kivSys/Types.h"

namespace kiv
{
class Job;

enum
{
    kJobInflateScratchSize = 46080,
    kJobMemCopyPiece = 16384,
    kJobStackSize = 0x4000,
};

enum JobResultCode
{
    kJobResultPending = -1,   // what the submitter stores before the job runs
    kJobResultOk = 0,
    kJobResultBadStream = 1,  // zlib refused the data, or a stream did not end
    kJobResultOverflow = 2,   // the output did not fit the destination
    kJobResultNoMemory = 3,   // the inflater did not fit the scratch block
    kJobResultUnsupported = 4,
};

// Written by JobInflate (and JobXInflate) when the descriptor names one.
struct JobInflateResult
{
    int32 m_result;           // JobResultCode
    uint32 m_outBytes;        // end of the last stream's output in the destination
};

class IJobCompleteCallback
{
public:
    virtual void OnJobComplete() = 0;
protected:
    ~IJobCompleteCallback() {}
};

void JobInflate_Entry(const Job* job);
void JobMemCopy_Entry(const Job* job);
void JobXInflate_Entry(const Job* job);
void JobComplete_Entry(const Job* job);

// Descriptor builders. Sizes of inputs and outputs are raised to 16 here; the
// buffers must have room for that.
void MakeInflateJob(Job& job, const void* source, uint32 sourceSize, void* dest, uint32 destCapacity,
                    JobInflateResult* result);
void MakeMemCopyJob(Job& job, const void* source, void* dest, uint32 bytes);
void MakeXInflateJob(Job& job, JobInflateResult* result);
// `block`: 16 bytes, 16-aligned; `callback` may be null.
void MakeCompleteJob(Job& job, void* block, IJobCompleteCallback* callback);
// True once a JobComplete has filled `block` (read with acquire order).
bool IsJobCompleteBlockSet(const void* block);

// Decodes like JobInflate on the calling thread (what the job runs). `scratch`
// holds kJobInflateScratchSize bytes.
JobInflateResult InflateStreams(const uint8* in, uint32 inCount, uint8* out, uint32 outCount, void* scratch);
} // namespace kiv
