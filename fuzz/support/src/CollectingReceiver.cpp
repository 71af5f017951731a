#include "fuzzsupport/CollectingReceiver.h"

#include "fuzzsupport/FuzzEnvironment.h"

#include "kivFile/ArchiveFileSystemBase.h"
#include "kivSys/Alloc.h"

#include <cstring>

namespace kiv
{
namespace fuzz
{
uint32 CollectingReceiver::ReceiveData(FileRequest*, const void* data, uint32 bytes, uint32 requestOffset, bool&)
{
    ++m_calls;
    // Touch every byte offered: a layer handing out a pointer to fewer bytes
    // than it claims is caught here.
    if (m_data.size() > requestOffset)
        m_data.resize(requestOffset);
    const uint8* p = static_cast<const uint8*>(data);
    uint32 take = bytes;
    if (m_policy == kTakeSome && take > 37)
        take = 37;
    uint32 sum = 0;
    for (uint32 i = 0; i < bytes; ++i)
        sum += p[i];
    m_data.insert(m_data.end(), p, p + take);
    if (m_policy == kSkipAfterFirst && m_calls == 1 && bytes > 0)
        return bytes + 100 + (sum & 0xFF);
    return take;
}

bool ReadThrough(FileSystem* fs, File* file, const char* fileName, uint32 start, CollectingReceiver& receiver)
{
    FileRequest* request = file ? file->RequestRead(&receiver, fileName, start) : fs->RequestRead(&receiver, fileName, start);
    if (!request)
        return false;
    request->Submit(FileRequest::DEFAULT_PRIORITY);
    request->Release();
    for (uint32 i = 0; i < 2000000 && !receiver.IsDone(); ++i)
        fs->Update();
    if (!receiver.IsDone())
        Finding("a read never ended");
    return true;
}
void ReadEveryWay(FileSystem* fs, const char* fileName, CollectingReceiver::Policy policy)
{
    if (!fs->FileExists(fileName))
        return;
    const uint32 size = fs->GetFileSize(fileName);
    {
        CollectingReceiver whole(policy);
        ReadThrough(fs, nullptr, fileName, 0, whole);
    }
    if (File* file = fs->OpenFile(fileName))
    {
        CollectingReceiver tail;
        if (size > 0)
            ReadThrough(fs, file, fileName, size / 2, tail);
        file->GetSize();
        KIV_DELETE(file);
    }
}
bool ReadSeedArchive(ArchiveFileSystemBase* archive)
{
    static const char* const kNames[] = {"a.drm", "levels\\b.drm", "c.txt", "empty.bin", "d.bin"};
    if (!archive->OpenArchive("BIGFILE.000"))
        return false;
    archive->GetArchiveInfo();
    uint32 round = 0;
    for (uint32 mask : {1u, 2u})
    {
        archive->SetSpecMask(mask);
        for (const char* name : kNames)
            ReadEveryWay(archive, name, CollectingReceiver::Policy(round++ % CollectingReceiver::kNumPolicies));
    }
    return true;
}
} // namespace fuzz
} // namespace kiv
