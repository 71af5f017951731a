// The older bigfile archive: the index at the start of "BIGFILE.000" is read
// and checked, and the names the seed archive holds are looked up and read
// under two masks, whole and from an offset through an opened file.
#include "fuzzsupport/CollectingReceiver.h"
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/FuzzFiles.h"
#include "fuzzsupport/MemoryFileSystem.h"

#include "kivFile/ArchiveFileSystem.h"
#include "kivSys/Alloc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    const fuzz::FuzzFiles input(data, size);
    fuzz::MemoryFileSystem below;
    below.SetChunkSize(256u << (fuzz::InputHash(data, size) % 8));
    below.AddAll(input);
    ArchiveFileSystem* archive = KIV_NEW(ArchiveFileSystem, GetFileMemTag(), &below);
    fuzz::ReadSeedArchive(archive);
    KIV_DELETE(archive);
    return 0;
}
