#include "kivFile/ResolveDecompressor.h"

#include "kivFile/FileEvents.h"
#include "kivFile/FileRegistrations.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/TraceLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace kiv
{
namespace
{
TraceLog s_decompressorLog("ResolveDecompressor", &g_defaultLog, TraceLog::kOn);

uint32 ReadCDRMU32(const uint8* p)
{
    return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}

uint8* AlignPtr16(uint8* p)
{
    return reinterpret_cast<uint8*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t(15));
}
} // namespace

// --- the pooled receiver ---

void ResolveDecompressor::Receiver::Reset(ResolveDecompressor* owner, FileReceiver* caller)
{
    m_pOwner = owner;
    m_pCaller = caller;
    m_pRequest = nullptr;
    m_pNextFree = nullptr;
    m_fileSize = 0;
    m_passThrough = true;
    m_started = false;
    m_receiveDone = false;
    m_recieveDoneSend = false;
    m_failed = false;
}

void ResolveDecompressor::Receiver::StartCaller()
{
    m_started = true;
    m_pCaller->RequestStarted(m_pRequest, m_fileSize);
}

void ResolveDecompressor::Receiver::RequestStarted(FileRequest* request, uint32 fileSize)
{
    KIV_ASSERT_MSG(m_pRequest == nullptr, "m_pRequest==0");
    m_pRequest = request;
    m_fileSize = fileSize;
}

uint32 ResolveDecompressor::Receiver::ReceiveData(FileRequest* request, const void* data, uint32 bytes,
                                                  uint32 requestOffset, bool& lockData)
{
    DebugTimeScope time(FileTimers::DecompressorReceiver());
    if (!m_pRequest)
        m_pRequest = request;
    if (m_failed)
        return bytes; // dropped while the cancellation reaches the layer below
    if (!m_started)
    {
        if (m_fileSize <= 15)
        {
            m_passThrough = true;
            StartCaller();
        }
        else
        {
            if (bytes < 16)
                return 0;
            if (requestOffset == 0 && ReadCDRMU32(static_cast<const uint8*>(data)) == CDRMHeader::kMagic)
            {
                // One container at a time: this one waits, untouched, for the active one.
                if (m_pOwner->m_pActiveReceiver && m_pOwner->m_pActiveReceiver != this)
                    return 0;
                return m_pOwner->Activate(this, static_cast<const uint8*>(data));
            }
            m_passThrough = true;
            StartCaller();
        }
    }
    if (m_passThrough)
        return m_pCaller->ReceiveData(request, data, bytes, requestOffset, lockData);
    return Report(bytes, requestOffset, lockData);
}

uint32 ResolveDecompressor::Receiver::Report(uint32 bytes, uint32 requestOffset, bool& lockData)
{
    ResolveDecompressor* owner = m_pOwner;
    if (owner->m_passRunning)
    {
        // Jobs read these bytes where they are: keep them there, take nothing.
        lockData = true;
        return 0;
    }
    if (requestOffset != owner->m_reported)
    {
        owner->Fail("CDRM data arrived at offset %u, expected %u", requestOffset, owner->m_reported);
        return bytes;
    }
    const uint32 consumed = owner->Reportable() - owner->m_reported;
    owner->m_reported += consumed;
    // A report past the bytes offered is a skip: the layer below passes over the rest.
    if (owner->m_windowEnd < owner->m_reported)
        owner->m_windowEnd = owner->m_reported;
    return consumed;
}

void ResolveDecompressor::Receiver::RequestCompleted(FileRequest* request)
{
    if (!m_pRequest)
        m_pRequest = request;
    if (m_passThrough)
    {
        // An empty file gets no data, but its caller still sees a start.
        if (!m_started)
            StartCaller();
        m_pCaller->RequestCompleted(request);
        m_pOwner->FreeReceiver(this);
        return;
    }
    // The caller's completion follows in Update once every decoded byte is out.
    m_receiveDone = true;
    if (m_failed)
        m_pOwner->FinishActive(false);
}

void ResolveDecompressor::Receiver::RequestCancelled(FileRequest* request)
{
    if (!m_pRequest)
        m_pRequest = request;
    if (m_passThrough)
    {
        m_pCaller->RequestCancelled(request);
        m_pOwner->FreeReceiver(this);
        return;
    }
    KIV_ASSERT_MSG(!m_recieveDoneSend, "!m_recieveDoneSend");
    // Update holds the layer below back while a job pass reads the request's
    // bytes, so the pass is normally over here. A cancellation that reached the
    // layer below inside its own Update (from another request's callback) may
    // still find one running: its jobs must be done before the bytes go.
    m_pOwner->WaitPass();
    m_pOwner->FinishActive(false);
}

// --- the layer ---

uint8* ResolveDecompressor::s_pOutputAlloc = nullptr;
uint8* ResolveDecompressor::s_pOutput = nullptr;
uint32 ResolveDecompressor::s_instances = 0;

ResolveDecompressor::ResolveDecompressor(FileSystem* below)
    : FileSystemLayer(below), m_pFreeReceivers(nullptr), m_pActiveReceiver(nullptr), m_pEvent(nullptr),
      m_pEventManager(nullptr), m_cancelled(false), m_discardPass(false), m_pOutput(nullptr),
      m_chain(true), m_passRunning(false), m_numJobs(0), m_decompressedBytes(0), m_pLastFailed(nullptr)
{
    for (int i = kNumReceivers - 1; i >= 0; --i)
    {
        m_receivers[i].Reset(this, nullptr);
        m_receivers[i].m_pNextFree = m_pFreeReceivers;
        m_pFreeReceivers = &m_receivers[i];
    }
    // One output buffer for every instance: the first allocates it, the last
    // frees it. Slack behind it: jobs are handed sizes rounded up to 16.
    if (s_instances++ == 0)
    {
        s_pOutputAlloc = static_cast<uint8*>(
            KIV_ALLOC(Alloc::GetDefaultAllocator(), kOutputBufferSize + 32, GetFileMemTag()));
        KIV_VERIFY(s_pOutputAlloc != nullptr);
        s_pOutput = s_pOutputAlloc ? AlignPtr16(s_pOutputAlloc) : nullptr;
        if (s_pOutput)
            std::memset(s_pOutput, 0xD0, kOutputBufferSize);
    }
    m_pOutput = s_pOutput;
    std::memset(m_doneBlock, 0, sizeof(m_doneBlock));
    ResetReader();
}

ResolveDecompressor::~ResolveDecompressor()
{
    WaitPass();
    m_chain.End();
    if (m_pEvent)
        m_pEvent->Destroy();
    if (--s_instances == 0)
    {
        KIV_FREE(Alloc::GetDefaultAllocator(), s_pOutputAlloc);
        s_pOutputAlloc = s_pOutput = nullptr;
    }
}

ResolveDecompressor::Receiver* ResolveDecompressor::AllocReceiver()
{
    KIV_ASSERT_MSG(m_pFreeReceivers, "m_pFreeReceivers");
    Receiver* r = m_pFreeReceivers;
    if (r)
        m_pFreeReceivers = r->m_pNextFree;
    return r;
}

void ResolveDecompressor::FreeReceiver(Receiver* receiver)
{
    receiver->m_pCaller = nullptr;
    receiver->m_pNextFree = m_pFreeReceivers;
    m_pFreeReceivers = receiver;
}

FileRequest* ResolveDecompressor::RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset)
{
    KIV_ASSERT_MSG(receiver, "pReceiver");
    KIV_ASSERT_MSG(fileName, "pFileName");
    if (!receiver || !fileName)
        return nullptr;
    Receiver* pooled = AllocReceiver();
    if (!pooled)
        return nullptr;
    pooled->Reset(this, receiver);
    FileRequest* request = m_pNext->RequestRead(pooled, fileName, startOffset);
    if (!request)
        FreeReceiver(pooled);
    return request;
}

void ResolveDecompressor::SetEventManager(FileEventManager* manager)
{
    // The pass's final job signals this event, so that a thread sleeping on its
    // manager wakes up to deliver the output.
    // A new driving thread (a new manager) needs an event of its own.
    if (manager && manager != m_pEventManager)
    {
        if (m_pEvent)
            m_pEvent->Destroy();
        m_pEvent = manager->CreateEvent();
        m_pEventManager = manager;
    }
    m_pNext->SetEventManager(manager);
}

void ResolveDecompressor::OnJobComplete()
{
    if (m_pEvent)
        m_pEvent->Signal();
}

bool ResolveDecompressor::IsBusy()
{
    return m_pActiveReceiver != nullptr || m_pNext->IsBusy();
}

void ResolveDecompressor::Synchronize()
{
    while (IsBusy())
        Update();
}

int ResolveDecompressor::CompleteRequest(FileRequest* request)
{
    // The status below says COMPLETE as soon as the compressed bytes are in; the
    // caller is done only when its receiver has had the final call.
    for (;;)
    {
        const int status = request->GetStatus();
        const bool decoding = m_pActiveReceiver && m_pActiveReceiver->m_pRequest == request;
        if (!decoding && (status == FileRequest::COMPLETE || status == FileRequest::CANCELLED))
            return (status == FileRequest::CANCELLED || request == m_pLastFailed) ? int(FileRequest::CANCELLED)
                                                                                 : status;
        Update();
    }
}

const void* ResolveDecompressor::GetBufferedData(FileRequest* request, uint32& size)
{
    if (m_pActiveReceiver && m_pActiveReceiver->m_pRequest == request)
    {
        const bool ready = !m_passRunning && m_fill > m_deliverStart;
        size = ready ? m_fill - m_deliverStart : 0;
        return ready ? m_pOutput + m_deliverStart : nullptr;
    }
    return m_pNext->GetBufferedData(request, size);
}

bool ResolveDecompressor::GetStats(FileStats& stats)
{
    FileStats below;
    below.Clear();
    const bool any = m_pNext->GetStats(below);
    below.m_counters[FileStats::kBytesTotal] = m_decompressedBytes;
    stats.Add(below);
    return any;
}

uint32 ResolveDecompressor::GetNumActiveRequests()
{
    return m_pNext->GetNumActiveRequests();
}

void ResolveDecompressor::GetRequestInfo(uint32 index, FileRequestInfo& info)
{
    m_pNext->GetRequestInfo(index, info);
    if (index == 0 && m_pActiveReceiver)
        info.m_stats.m_counters[FileStats::kBytesTotal] = m_streamOffset;
}

uint32 ResolveDecompressor::Activate(Receiver* receiver, const uint8* data)
{
    // Update reads the request's status until the caller has had its final call,
    // also after the layer below and the caller have let go of it.
    receiver->m_pRequest->AddRef();
    m_pActiveReceiver = receiver;
    m_pLastFailed = nullptr;
    ResetReader();
    receiver->m_passThrough = false;
    receiver->StartCaller();
    if (!m_pOutput)
    {
        Fail("CDRM output buffer could not be allocated");
        return 0;
    }
    // The stream header is read at once, from the bytes offered.
    m_pWindow = data;
    m_windowEnd = sizeof(CDRMHeader);
    if (!ReadHeader() || !m_pActiveReceiver || m_pActiveReceiver->m_failed)
        return 0;
    m_reported = m_readPos;
    m_windowEnd = m_reported;
    m_pWindow = nullptr;
    return m_reported;
}

void ResolveDecompressor::ResetReader()
{
    m_state = kReadHeader;
    m_numBlocks = 0;
    m_tableCount = 0;
    m_blockIndex = 0;
    m_padding = 0;
    m_fileGoesOn = false;
    m_streamEnd = 0;
    m_pWindow = nullptr;
    m_reported = 0;
    m_windowEnd = 0;
    m_readPos = 0;
    m_cancelled = false;
    m_fill = 0;
    m_deliverStart = 0;
    m_streamOffset = 0;
    m_outputSkip = 0;
}

uint32 ResolveDecompressor::Reportable() const
{
    if (m_readPos > m_windowEnd || m_state == kReadDone)
        return m_readPos;
    const uint32 whole = m_readPos & ~uint32(CDRMBlock::kBlockAlignment - 1);
    return whole > m_reported ? whole : m_reported;
}

void ResolveDecompressor::Fail(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    TraceLogPrintf(uint32(s_decompressorLog.GetIndex()), "%s", text);

    WaitPass();
    Receiver* r = m_pActiveReceiver;
    if (!r || r->m_failed)
        return;
    r->m_failed = true;
    m_pLastFailed = r->m_pRequest;
    m_fill = m_deliverStart = 0;
    m_state = kReadDone;
    if (r->m_receiveDone)
        FinishActive(false);
    else if (r->m_pRequest)
        r->m_pRequest->Cancel(); // its RequestCancelled (or RequestCompleted) ends it
}

void ResolveDecompressor::FinishActive(bool completed)
{
    Receiver* r = m_pActiveReceiver;
    if (!r)
        return;
    m_pActiveReceiver = nullptr;
    ResetReader();
    r->m_recieveDoneSend = true;
    FileReceiver* caller = r->m_pCaller;
    FileRequest* request = r->m_pRequest;
    FreeReceiver(r);
    if (completed)
        caller->RequestCompleted(request);
    else
        caller->RequestCancelled(request);
    // The reference taken when the request became active (its status is read
    // until its caller has had the final call).
    if (request)
        request->Release();
}

void ResolveDecompressor::WaitPass()
{
    if (m_passRunning)
        m_chain.WaitUntilDone();
    m_passRunning = false;
}

void ResolveDecompressor::EndPass()
{
    WaitPass();
    const uint32 jobs = m_numJobs;
    m_numJobs = 0;
    if (m_discardPass)
    {
        // The request the pass decoded for has ended: its output goes unread.
        m_discardPass = false;
        m_fill = m_deliverStart = 0;
        return;
    }
    for (uint32 i = 0; i < jobs; ++i)
    {
        const PassJob& job = m_passJobs[i];
        if (!job.m_checked)
            continue;
        if (job.m_result.m_result != kJobResultOk || job.m_result.m_outBytes != job.m_expectedBytes)
        {
            Fail("CDRM block %u: zlib stream is corrupt (result %d, %u of %u bytes decoded)", job.m_firstBlock,
                 int(job.m_result.m_result), job.m_result.m_outBytes, job.m_expectedBytes);
            return;
        }
    }
}

bool ResolveDecompressor::UpdateCancelled()
{
    Receiver* r = m_pActiveReceiver;
    if (!r || !r->m_pRequest || r->m_pRequest->GetStatus() != FileRequest::CANCELLED)
        return false;
    TraceLogPrintf(uint32(s_decompressorLog.GetIndex()), "Waiting for cancel to complete");
    // Whatever the running pass decodes is dropped when it ends.
    m_discardPass = m_passRunning;
    if (r->m_receiveDone)
    {
        // The layer below has finished with the request: it will not call again.
        FinishActive(false);
        return true;
    }
    m_cancelled = true;
    if (m_passRunning && !IsJobCompleteBlockSet(m_doneBlock))
        return true; // its jobs still read the bytes below: the layer below waits too
    EndPass();
    m_fill = m_deliverStart = 0;
    m_pNext->Update();
    return true;
}

void ResolveDecompressor::UpdateBelow()
{
    DebugTimeScope time(FileTimers::DecompressorFileSystem());
    m_pNext->Update();
}

void ResolveDecompressor::Update()
{
    DebugTimeScope time(FileTimers::DecompressorUpdate());
    FileTimers::DecompressorUpdateCount().AddCount(1);
    if (UpdateCancelled())
        return;

    if (m_passRunning)
    {
        if (!IsJobCompleteBlockSet(m_doneBlock))
        {
            UpdateBelow();
            return;
        }
        EndPass();
    }

    Deliver();

    if (m_pActiveReceiver && m_pActiveReceiver->m_receiveDone && !m_pActiveReceiver->m_failed &&
        m_state == kReadDone && m_fill == m_deliverStart)
        FinishActive(true);

    UpdateBelow();

    {
        DebugTimeScope reader(FileTimers::DecompressorProcessBlocks());
        RunReader();
    }
    if (m_numJobs > 0 && !m_passRunning)
    {
        // Close the pass: a sync, then a job that marks it done.
        Job done;
        MakeCompleteJob(done, m_doneBlock, this);
        m_passRunning = true;
        m_chain.AddSync();
        m_chain.AddJob(done);
    }
}

void ResolveDecompressor::Deliver()
{
    Receiver* r = m_pActiveReceiver;
    if (!r || r->m_failed || m_fill <= m_deliverStart)
        return;
    const uint32 n = m_fill - m_deliverStart;
    bool lock = false;
    const uint32 c = r->m_pCaller->ReceiveData(r->m_pRequest, m_pOutput + m_deliverStart, n, m_streamOffset, lock);
    if (c == 0)
        return;
    m_streamOffset += c;
    if (c <= n)
    {
        m_decompressedBytes += c;
        const uint32 rest = n - c;
        if (rest == 0)
        {
            m_fill = m_deliverStart = 0;
            return;
        }
        // Keep the rest so it ends on a 16-byte boundary: the next block's output,
        // written at an aligned fill level, then follows it without a gap.
        const uint32 start = (16 - (rest & 15)) & 15;
        std::memmove(m_pOutput + start, m_pOutput + m_deliverStart + c, rest);
        m_deliverStart = start;
        m_fill = start + rest;
        return;
    }
    // The caller skips past what it was given: the reader passes over whole blocks
    // inside the skip without decoding them.
    m_decompressedBytes += n;
    m_outputSkip += c - n;
    m_fill = m_deliverStart = 0;
}

void ResolveDecompressor::SkipTo(uint64 pos)
{
    // Callers have checked `pos` against the file size. Bytes past the window are
    // skipped below when the skip is reported.
    m_readPos = uint32(pos);
}

uint32 ResolveDecompressor::PaddedOutput(uint32 i) const
{
    const uint32 size = m_blocks[i].GetUncompressedSize();
    return (IsStreamLast(i) && !m_fileGoesOn) ? size : CDRMAlign(size);
}

void ResolveDecompressor::RunReader()
{
    Receiver* r = m_pActiveReceiver;
    // The reader goes on only once the layer below knows what it consumed last
    // time and every decoded byte is out.
    if (!r || r->m_failed || m_cancelled || m_passRunning || Reportable() != m_reported ||
        m_fill != m_deliverStart || !r->m_pRequest)
        return;
    m_fill = m_deliverStart = 0;
    uint32 size = 0;
    const void* data = m_pNext->GetBufferedData(r->m_pRequest, size);
    m_pWindow = static_cast<const uint8*>(data);
    m_windowEnd = m_reported + (data ? size : 0);
    for (;;)
    {
        bool progressed = false;
        switch (m_state)
        {
        case kReadHeader: progressed = ReadHeader(); break;
        case kReadTable: progressed = ReadTable(); break;
        case kReadBlocks: progressed = ReadBlocks(); break;
        case kReadMarker: progressed = ReadMarker(); break;
        default: break;
        }
        if (!progressed || !m_pActiveReceiver || m_pActiveReceiver->m_failed || m_readPos > m_windowEnd)
            return;
    }
}

bool ResolveDecompressor::ReadHeader()
{
    Receiver* r = m_pActiveReceiver;
    // A header the file cannot hold never arrives: the layer below keeps the
    // last bytes on offer and does not complete while they are not taken.
    if (GetAvailable() < sizeof(CDRMHeader))
    {
        if (r->m_receiveDone || uint64(m_readPos) + sizeof(CDRMHeader) > r->m_fileSize)
            Fail("CDRM file truncated: no stream header at offset %u of %u", m_readPos, r->m_fileSize);
        return false;
    }
    if (m_readPos & 15)
    {
        Fail("CDRM stream at offset %u is not on a 16-byte boundary", m_readPos);
        return false;
    }
    const uint8* p = InputAt(m_readPos);
    KIV_ASSERT_MSG((uintptr_t(p) % CDRMBlock::kBlockAlignment) == 0,
                   "((uint32)pData) % CDRMBlock::kBlockAlignment == 0");
    CDRMHeader header;
    header.m_magic = ReadCDRMU32(p);
    header.m_numBlocks = ReadCDRMU32(p + 8);
    header.m_padding = ReadCDRMU32(p + 12);
    if (header.m_magic != CDRMHeader::kMagic)
    {
        Fail("CDRM file corrupt, expected CDRM header");
        return false;
    }
    if (header.m_numBlocks > CDRMHeader::kMaxBlocks)
    {
        Fail("Number of blocks in CDRM (%d) exceeds maximum (%d)", int(header.m_numBlocks),
             int(CDRMHeader::kMaxBlocks));
        return false;
    }
    const uint64 tableEnd = uint64(sizeof(CDRMHeader)) + uint64(sizeof(CDRMBlock)) * header.m_numBlocks;
    if (uint64(r->m_fileSize) - m_readPos < tableEnd)
    {
        Fail("CDRM file request too small");
        return false;
    }
    uint64 padding = header.m_padding;
    const uint32 rem = uint32((tableEnd + padding) & 15);
    if (rem)
        padding += 16 - rem;
    m_padding = padding;
    m_numBlocks = header.m_numBlocks;
    m_tableCount = 0;
    m_blockIndex = 0;
    m_readPos += sizeof(CDRMHeader);
    m_state = kReadTable;
    return true;
}

bool ResolveDecompressor::ReadTable()
{
    Receiver* r = m_pActiveReceiver;
    uint32 count = GetAvailable() / sizeof(CDRMBlock);
    if (count > m_numBlocks - m_tableCount)
        count = m_numBlocks - m_tableCount;
    if (count > 0)
        std::memcpy(&m_blocks[m_tableCount], InputAt(m_readPos), count * sizeof(CDRMBlock));
    m_readPos += count * sizeof(CDRMBlock);
    for (uint32 i = m_tableCount; i < m_tableCount + count; ++i)
    {
        const CDRMBlock& b = m_blocks[i];
        if (b.GetUncompressedSize() > CDRMBlock::kMaxUncompressedSize ||
            b.m_compressedSize > CDRMBlock::kMaxCompressedSize)
        {
            Fail("CDRM block %u (%u bytes, %u compressed) exceeds CDRMBlock::kMaxUncompressedSize / "
                 "CDRMBlock::kMaxCompressedSize",
                 i, b.GetUncompressedSize(), b.m_compressedSize);
            return false;
        }
        if (b.GetType() == CDRMBlock::kXCompressed)
        {
            Fail("CDRM block %u uses a codec this platform cannot decode", i);
            return false;
        }
        if (b.GetType() > CDRMBlock::kXCompressed)
        {
            Fail("CDRM block %u has an unknown type %u", i, b.GetType());
            return false;
        }
        if (b.IsStored() && b.GetUncompressedSize() != b.m_compressedSize)
        {
            Fail("CDRM block %u is stored but its sizes differ (bytesConsumed == bytesWritten)", i);
            return false;
        }
    }
    m_tableCount += count;
    if (m_tableCount < m_numBlocks)
    {
        if (count == 0 && r->m_receiveDone)
            Fail("CDRM file truncated in its block table");
        return count > 0;
    }

    // Every block must lie inside the file before any is decoded.
    const uint64 blocksStart = uint64(m_readPos) + m_padding;
    uint64 end = blocksStart;
    for (uint32 i = 0; i < m_numBlocks; ++i)
    {
        if (i > 0)
            end = (end + 15) & ~uint64(15);
        end += m_blocks[i].m_compressedSize;
        if (end > r->m_fileSize)
        {
            Fail("CDRM block %u lies past the end of the file (%llu > %u)", i, (unsigned long long)end,
                 r->m_fileSize);
            return false;
        }
    }
    if (blocksStart > r->m_fileSize)
    {
        Fail("CDRM padding passes the end of the file");
        return false;
    }
    m_streamEnd = end;
    m_fileGoesOn = end < r->m_fileSize;
    m_state = kReadBlocks;
    SkipTo(blocksStart);
    return true;
}

bool ResolveDecompressor::ReadBlocks()
{
    Receiver* r = m_pActiveReceiver;
    // Whole blocks inside a skip of the caller are passed over undecoded.
    while (m_outputSkip && m_blockIndex < m_numBlocks && m_outputSkip >= PaddedOutput(m_blockIndex))
    {
        m_outputSkip -= PaddedOutput(m_blockIndex);
        const uint32 size = m_blocks[m_blockIndex].m_compressedSize;
        SkipTo(uint64(m_readPos) + (IsStreamLast(m_blockIndex) ? size : CDRMAlign(size)));
        ++m_blockIndex;
    }
    if (m_blockIndex == m_numBlocks)
    {
        if (!m_fileGoesOn)
        {
            m_state = kReadDone;
            return false;
        }
        const uint64 marker = (m_streamEnd + 15) & ~uint64(15);
        if (marker + 8 > r->m_fileSize)
        {
            Fail("Error in CDRM stream, expected 'NEXT' marker");
            return false;
        }
        m_state = kReadMarker;
        SkipTo(marker);
        return true;
    }
    if (m_readPos > m_windowEnd)
        return false;
    return IssueGroup();
}

bool ResolveDecompressor::IssueGroup()
{
    Receiver* r = m_pActiveReceiver;
    if (m_numJobs >= kMaxJobsPerPass)
    {
        TraceLogPrintf(uint32(s_decompressorLog.GetIndex()), "Insufficient job slots, postponing decompression");
        return false;
    }
    const uint32 avail = GetAvailable();
    uint32 inBudget = avail < uint32(kMaxJobBytes) ? avail : uint32(kMaxJobBytes);
    uint32 outBudget = kOutputBufferSize - m_fill;
    if (outBudget > uint32(kMaxJobBytes))
        outBudget = kMaxJobBytes;

    const uint32 first = m_blockIndex;
    const uint32 type = m_blocks[first].GetType();
    const bool stored = m_blocks[first].IsStored();
    uint32 inBytes = 0;     // input consumed, padding included
    uint32 srcBytes = 0;    // input up to the end of the last block's bytes
    uint32 outPadded = 0;   // fill level growth
    uint32 outExact = 0;    // bytes the blocks decode to, inner padding included
    uint32 i = first;
    for (; i < m_numBlocks; ++i)
    {
        const CDRMBlock& b = m_blocks[i];
        if (i > first && (b.GetType() != type && !(stored && b.IsStored())))
            break;
        const uint32 inNeed = IsStreamLast(i) ? b.m_compressedSize : CDRMAlign(b.m_compressedSize);
        const uint32 outNeed = PaddedOutput(i);
        if (inNeed > inBudget || outNeed > outBudget)
            break;
        inBudget -= inNeed;
        outBudget -= outNeed;
        srcBytes = inBytes + b.m_compressedSize;
        outExact = outPadded + b.GetUncompressedSize();
        inBytes += inNeed;
        outPadded += outNeed;
    }
    const uint32 count = i - first;
    if (count == 0)
    {
        // Waiting for output room is normal; waiting for input that will never come is not.
        const CDRMBlock& b = m_blocks[first];
        const uint32 inNeed = IsStreamLast(first) ? b.m_compressedSize : CDRMAlign(b.m_compressedSize);
        if (r->m_receiveDone && inNeed > avail)
            Fail("CDRM file truncated in block %u", first);
        return false;
    }

    // The compressed bytes stay where the layer below read them.
    const uint8* src = InputAt(m_readPos);
    uint8* dest = m_pOutput + m_fill;
    if (uintptr_t(src) % CDRMBlock::kBlockAlignment != 0)
    {
        KIV_ASSERT_MSG(false, "(uint32)source % 16 == 0");
        Fail("CDRM block %u is not on a 16-byte boundary in memory", first);
        return false;
    }
    // The padding after a group's output is part of the delivered stream: zeros.
    std::memset(dest + outExact, 0, outPadded - outExact);
    if (stored)
    {
        KIV_ASSERT_MSG(srcBytes == outExact, "bytesConsumed == bytesWritten");
        if (srcBytes < uint32(kInlineCopyLimit))
        {
            // Stored blocks of no bytes may come with no input buffered at all.
            if (srcBytes > 0)
                std::memcpy(dest, src, srcBytes);
        }
        else
        {
            Job job;
            MakeMemCopyJob(job, src, dest, srcBytes);
            PassJob& pj = m_passJobs[m_numJobs++];
            pj.m_checked = false;
            m_chain.AddJob(job);
        }
    }
    else
    {
        // A zlib stream has at least its header; one of no bytes is not one.
        if (srcBytes == 0 || src[0] != 0x78)
        {
            Fail("CDRM block %u is not a zlib stream (blockType != CDRMBlock::kZipCompressed || source[0] == 120)",
                 first);
            return false;
        }
        PassJob& pj = m_passJobs[m_numJobs++];
        pj.m_checked = true;
        pj.m_firstBlock = first;
        pj.m_expectedBytes = outExact;
        Job job;
        MakeInflateJob(job, src, srcBytes, dest, outPadded, &pj.m_result);
        m_chain.AddJob(job);
    }

    if (m_outputSkip)
    {
        // What is left of the caller's skip falls inside this group's first block.
        m_deliverStart = m_fill + m_outputSkip;
        m_outputSkip = 0;
    }
    m_fill += outPadded;
    m_blockIndex += count;
    m_readPos += inBytes;
    return true;
}

bool ResolveDecompressor::ReadMarker()
{
    Receiver* r = m_pActiveReceiver;
    if (GetAvailable() < 8)
    {
        if (r->m_receiveDone)
            Fail("Error in CDRM stream, expected 'NEXT' marker");
        return false;
    }
    const uint8* p = InputAt(m_readPos);
    if (ReadCDRMU32(p) != CDRMHeader::kNextMagic)
    {
        Fail("Error in CDRM stream, expected 'NEXT' marker");
        return false;
    }
    const uint64 next = uint64(m_readPos) + 8 + ReadCDRMU32(p + 4);
    if (next > r->m_fileSize)
    {
        Fail("Error in CDRM stream: the 'NEXT' skip passes the end of the file");
        return false;
    }
    m_state = kReadHeader;
    SkipTo(next);
    return true;
}
} // namespace kiv
