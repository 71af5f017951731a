#pragma once
// Ready-made receivers. Both delete themselves in their final callback, so the
// caller only creates one (KIV_NEW with GetFileMemTag()) and hands it to
// RequestRead.

#include "kivFile/FileSystem.h"

namespace kiv
{
// Copies each chunk to destination + request offset. The destination belongs to
// the caller and must hold the whole request; with a `capacity`, bytes that would
// land past it are dropped (and reported) instead of overrunning it.
class FileUserBufferReceiver : public FileReceiver
{
public:
    explicit FileUserBufferReceiver(void* destination, uint32 capacity = 0xFFFFFFFFu)
        : m_pDestination(static_cast<uint8*>(destination)), m_capacity(capacity)
    {
    }

    uint32 ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 requestOffset,
                       bool& lockData) override;
    void RequestCancelled(FileRequest* request) override;
    void RequestCompleted(FileRequest* request) override;

private:
    uint8* m_pDestination;
    uint32 m_capacity;
};

// Allocates a buffer of the request's size in RequestStarted (file memory tag)
// and copies into it; both final callbacks free the buffer and delete the
// receiver, so the data are only seen by a class deriving from it.
class FileAllocatedReceiver : public FileReceiver
{
public:
    FileAllocatedReceiver() : m_pBuffer(nullptr), m_size(0) {}

    uint32 ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 requestOffset,
                       bool& lockData) override;
    void RequestStarted(FileRequest* request, uint32 fileSize) override;
    void RequestCancelled(FileRequest* request) override;
    void RequestCompleted(FileRequest* request) override;
    ~FileAllocatedReceiver() override;

    const uint8* GetBuffer() const { return m_pBuffer; }
    uint32 GetSize() const { return m_size; }

private:
    void Finish();

    uint8* m_pBuffer;
    uint32 m_size;
};
} // namespace kiv
