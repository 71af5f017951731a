#include "kivFile/FileSystem.h"

#include "kivFile/FileReceivers.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cstring>

namespace kiv
{
void FileStats::Clear()
{
    std::memset(m_counters, 0, sizeof(m_counters));
}

void FileStats::Add(const FileStats& other)
{
    for (int i = 0; i < kNumCounters; ++i)
        m_counters[i] += other.m_counters[i];
}

uint64 FileStats::GetTotalBytes() const
{
    return m_counters[kBytesConsumed] + m_counters[kBytesSkipped] + m_counters[kBytesSeeked] +
           m_counters[kBytesSkippedAtEnd];
}


// --- FileUserBufferReceiver ---

uint32 FileUserBufferReceiver::ReceiveData(FileRequest*, const void* data, uint32 bytes, uint32 requestOffset,
                                           bool&)
{
    uint32 fit = bytes;
    if (requestOffset >= m_capacity)
        fit = 0;
    else if (bytes > m_capacity - requestOffset)
        fit = m_capacity - requestOffset;
    // A file that grew since its size was taken must not overrun the caller's buffer.
    KIV_VERIFY(fit == bytes);
    if (fit)
        std::memcpy(m_pDestination + requestOffset, data, fit);
    return bytes;
}

void FileUserBufferReceiver::RequestCancelled(FileRequest*)
{
    KIV_DELETE_ON(Alloc::GetDefaultAllocator(), this);
}

void FileUserBufferReceiver::RequestCompleted(FileRequest*)
{
    KIV_DELETE_ON(Alloc::GetDefaultAllocator(), this);
}

// --- FileAllocatedReceiver ---

FileAllocatedReceiver::~FileAllocatedReceiver()
{
    if (m_pBuffer)
        Alloc::GetDefaultAllocator()->Free(m_pBuffer);
}

void FileAllocatedReceiver::RequestStarted(FileRequest*, uint32 fileSize)
{
    if (m_pBuffer)
        Alloc::GetDefaultAllocator()->Free(m_pBuffer);
    m_size = fileSize;
    m_pBuffer = static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), fileSize ? fileSize : 1, GetFileMemTag()));
    if (!m_pBuffer)
        m_size = 0;
}

uint32 FileAllocatedReceiver::ReceiveData(FileRequest*, const void* data, uint32 bytes, uint32 requestOffset,
                                          bool&)
{
    if (KIV_VERIFY(requestOffset <= m_size && bytes <= m_size - requestOffset))
        std::memcpy(m_pBuffer + requestOffset, data, bytes);
    return bytes;
}

void FileAllocatedReceiver::Finish()
{
    if (m_pBuffer)
        Alloc::GetDefaultAllocator()->Free(m_pBuffer);
    m_pBuffer = nullptr;
    m_size = 0;
    KIV_DELETE_ON(Alloc::GetDefaultAllocator(), this);
}

void FileAllocatedReceiver::RequestCancelled(FileRequest*)
{
    Finish();
}

void FileAllocatedReceiver::RequestCompleted(FileRequest*)
{
    Finish();
}
} // namespace kiv
