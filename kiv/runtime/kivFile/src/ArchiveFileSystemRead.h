#pragma once
// Receivers the archive layers use internally.

#include "kivFile/FileSystem.h"

namespace kiv
{
// Synchronous index reads: copies into a caller buffer of `capacity` bytes and
// remembers whether every byte arrived and the request completed.
class ArchiveIndexReceiver : public FileReceiver
{
public:
    ArchiveIndexReceiver(void* dest, uint32 capacity)
        : m_pDest(static_cast<uint8*>(dest)), m_capacity(capacity), m_received(0), m_completed(false),
          m_cancelled(false)
    {
    }
    uint32 ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 requestOffset,
                       bool& lockData) override;
    void RequestCancelled(FileRequest*) override { m_cancelled = true; }
    void RequestCompleted(FileRequest*) override { m_completed = true; }

    bool IsComplete() const { return m_completed && !m_cancelled && m_received == m_capacity; }

private:
    uint8* m_pDest;
    uint32 m_capacity;
    uint32 m_received;
    bool m_completed;
    bool m_cancelled;
};

// Sits between an archive read and its receiver when the read needs watching:
// the read breakpoint (breaks into the debugger when a chunk covers byte
// `breakDistance` of the read), or an empty archived file (a request size of 0
// would mean "to the end of the part": the read is skipped to its end and the
// receiver sees an empty file). Forwards every call and deletes itself after the
// final one.
class DadezReadBreakReceiver : public FileReceiver
{
public:
    enum : uint32
    {
        kNoBreak = 0xFFFFFFFFu,
    };
    DadezReadBreakReceiver(FileReceiver* inner, uint32 breakDistance, bool empty)
        : m_pInner(inner), m_breakDistance(breakDistance), m_fileSize(0), m_empty(empty)
    {
    }
    uint32 ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 requestOffset,
                       bool& lockData) override;
    void RequestStarted(FileRequest* request, uint32 fileSize) override;
    void RequestCancelled(FileRequest* request) override;
    void RequestCompleted(FileRequest* request) override;

private:
    FileReceiver* m_pInner;
    uint32 m_breakDistance;
    uint32 m_fileSize;
    bool m_empty;
};
} // namespace kiv
