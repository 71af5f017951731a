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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    const fuzz::FuzzFiles input(data, size);
    fuzz::MemoryFileSystem below;
    below.SetChunkSize(256u << (fuzz::InputHash(data, size) % 8));
    below.AddAll(input);
    DadezArchiveFileSystem* archive = KIV_NEW(DadezArchiveFileSystem, GetFileMemTag(), &below);
    if (fuzz::ReadSeedArchive(archive))
    {
        archive->FindRecord("a.drm");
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
