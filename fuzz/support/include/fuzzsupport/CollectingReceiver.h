#pragma once
// kiv::fuzz::CollectingReceiver: a file receiver that keeps what it is given.
// Its consume policy varies how a client takes data (everything, a few bytes
// at a time, or a forward skip after the first call), so the layers above the
// leaf see every answer the file-system contract allows.

#include "kivFile/FileSystem.h"

#include <vector>

namespace kiv
{
class ArchiveFileSystemBase;

namespace fuzz
{
class CollectingReceiver : public FileReceiver
{
public:
    enum Policy
    {
        kTakeAll = 0,
        kTakeSome = 1, // at most 37 bytes per call
        kSkipAfterFirst = 2,
        kNumPolicies = 3,
    };

    explicit CollectingReceiver(Policy policy = kTakeAll) : m_policy(policy) {}

    uint32 ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 requestOffset,
                       bool& lockData) override;
    void RequestStarted(FileRequest*, uint32 fileSize) override
    {
        ++m_started;
        m_fileSize = fileSize;
    }
    void RequestCancelled(FileRequest*) override { ++m_ended; }
    void RequestCompleted(FileRequest*) override { ++m_ended; }

    // Whether the request had its final call.
    bool IsDone() const { return m_ended > 0; }

    std::vector<uint8> m_data;
    Policy m_policy;
    uint32 m_calls = 0;
    uint32 m_started = 0;
    uint32 m_ended = 0;
    uint32 m_fileSize = 0;
};

// Reads `fileName` through `fs` (or `file` when given) from `start` and
// drives `fs` until the read ends (bounded). False when no request was made.
bool ReadThrough(FileSystem* fs, File* file, const char* fileName, uint32 start, CollectingReceiver& receiver);
// Reads `fileName` every way an archive layer serves it, when `fs` has it:
// its size, the whole file with consume policy `policy`, and through an
// opened file from its middle.
void ReadEveryWay(FileSystem* fs, const char* fileName, CollectingReceiver::Policy policy);
// Opens "BIGFILE.000" in `archive` and, when it opens, reads every name the
// seed archives hold every way, under two specialisation masks. False when
// the archive does not open.
bool ReadSeedArchive(ArchiveFileSystemBase* archive);
} // namespace fuzz
} // namespace kiv
