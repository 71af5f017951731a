#pragma once
// The Win32 leaf's request and file classes (private to the leaf's sources).

#include "kivFile/MSFileSystem.h"

namespace kiv
{
class MSFileSystem::Request : public FileRequest
{
public:
    Request();

    void AddRef() override;
    void Release() override;
    void SetSizeHint(uint32) override {}
    void SetSize(uint32 size) override { m_size = size; }
    void SetBlockSize(uint32 blockSize) override { m_blockSize = blockSize ? blockSize : uint32(DEFAULT_BLOCK_SIZE); }
    int GetStatus() override { return m_status; }
    void Submit(int priority) override;
    void Cancel() override;

    // Sets up a request taken from the pool.
    void Init(MSFileSystem* owner, MSFileSource* source, MSFileHandle handle, const char* path,
              FileReceiver* receiver, uint32 startOffset, MSFile* file);
    bool IsInterrupt() const { return m_key < INTERRUPT_KEY_LIMIT; }

    MSFileSystem* m_pOwner;
    MSFileSource* m_pSource;
    MSFileHandle m_handle;
    uint32 m_pendingSkip;
    char m_name[MAX_NAME];
    uint32 m_key;
    bool m_initialised;
    bool m_ownsHandle;
    bool m_cancelled;
    bool m_failed;  // a read error or a short file: ends as cancelled
    bool m_queued;  // in the queue (Submit .. final callback)
    bool m_submitted;
    MSFile* m_pFile;
    FileReceiver* m_pReceiver;
    int m_status;
    int m_ref;
    uint32 m_blockSize;
    uint32 m_bytesRead;
    uint32 m_bytesDelivered;
    int m_readState;
    uint32 m_startOffset;
    uint32 m_size;
    Request* m_pNext;
    FileStats m_stats;
};

class MSFileSystem::MSFile : public File
{
public:
    MSFile(MSFileSystem* owner, MSFileSource* source, const char* path);
    // Cancels the file's requests still queued (they end with RequestCancelled)
    // and closes the handle once no read of it is in flight.
    ~MSFile() override;

    FileRequest* RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset) override;
    uint32 GetSize() override;

    MSFileSystem* m_pOwner;
    MSFileSource* m_pSource;
    MSFileHandle m_handle;
    char m_name[MAX_NAME];
    Request* m_pLastRequest;
    MSFile* m_pPrev;
    MSFile* m_pNext;
};
} // namespace kiv
