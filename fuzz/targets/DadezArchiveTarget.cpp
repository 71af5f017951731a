// ".dadez" archives: the index and its part files are opened, and the names
// the seed archives hold are looked up and read under two masks, whole,
// from an offset and through an opened file, and a direct offset request
// reads a stretch the input names.
#include "fuzzsupport/CollectingReceiver.h"
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/FuzzFiles.h"
#include "fuzzsupport/MemoryFileSystem.h"

#include "kivFile/DadezArchiveFileSystem.h"
#include "kivSys/Alloc.h"

#include <cstring>

namespace
{
using namespace kiv;

const char* const kDadezFuzzNames[] = {"a.drm", "levels\\b.drm", "c.txt", "empty.bin", "d.bin"};

void DadezFuzzRead(DadezArchiveFileSystem& archive, const char* name, uint32 round)
{
    if (!archive.FileExists(name))
        return;
    const uint32 size = archive.GetFileSize(name);
    archive.FindRecord(name);
    {
        fuzz::CollectingReceiver receiver(fuzz::CollectingReceiver::Policy(round % fuzz::CollectingReceiver::kNumPolicies));
        fuzz::ReadThrough(&archive, nullptr, name, 0, receiver);
    }
    if (File* file = archive.OpenFile(name))
    {
        fuzz::CollectingReceiver receiver;
        if (size > 0)
            fuzz::ReadThrough(&archive, file, name, size / 2, receiver);
        file->GetSize();
        KIV_DELETE(file);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InitEnvironment();
    const fuzz::FuzzFiles input(data, size);
    fuzz::MemoryFileSystem below;
    below.SetChunkSize(256u << (fuzz::InputHash(data, size) % 8));
    for (uint32 i = 0; i < input.GetCount(); ++i)
        below.Add(input.Get(i).m_name, input.Get(i).m_data, input.Get(i).m_size);

    DadezArchiveFileSystem* archive = KIV_NEW(DadezArchiveFileSystem, GetFileMemTag(), &below);
    if (archive->OpenArchive("BIGFILE.000"))
    {
        archive->GetArchiveInfo();
        uint32 round = 0;
        for (uint32 mask : {1u, 2u})
        {
            archive->SetSpecMask(mask);
            for (const char* name : kDadezFuzzNames)
                DadezFuzzRead(*archive, name, round++);
        }
        // A direct offset request: a stretch of the archive without a name.
        if (const fuzz::FuzzFile* direct = input.Find("direct"))
        {
            alignas(4) DadezDirectOffsetRequest request = {DadezDirectOffsetRequest::kMagic, 0, 0};
            std::memcpy(&request.m_size, direct->m_data, direct->m_size < 8 ? direct->m_size : 8);
            fuzz::CollectingReceiver receiver;
            fuzz::ReadThrough(archive, nullptr, reinterpret_cast<const char*>(&request), 0, receiver);
        }
    }
    KIV_DELETE(archive);
    return 0;
}
