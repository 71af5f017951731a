// Resource files on the archive path: "unit.drm" and the section streams it
// names are served from a ".dadez" archive; the loader reads the file's
// tables and the single-section loader reads, relocates and hands over each
// section in batches. The load is released (or, for some inputs, released
// part way through) and the section table emptied.
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/FuzzFiles.h"
#include "fuzzsupport/MemoryFileSystem.h"
#include "fuzzsupport/ResolvePump.h"

#include "kivFile/DadezArchiveFileSystem.h"
#include "kivFile/FileSystemStack.h"
#include "kivFile/ResolveDecompressor.h"
#include "kivResource/DadezSectionFSLayer.h"
#include "kivResource/DadezSectionLoader.h"
#include "kivResource/Resolve.h"
#include "kivSys/Alloc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    const uint32 hash = fuzz::InputHash(data, size);
    const fuzz::FuzzFiles input(data, size);
    fuzz::MemoryFileSystem leaf;
    leaf.SetChunkSize(256u << (hash % 10));
    leaf.AddAll(input);

    DadezArchiveFileSystem* archive = KIV_NEW(DadezArchiveFileSystem, GetFileMemTag(), &leaf);
    if (!archive->OpenArchive("BIGFILE.000"))
    {
        KIV_DELETE(archive);
        return 0;
    }
    ResolveDecompressor* decompressor = KIV_NEW(ResolveDecompressor, GetFileMemTag(), archive);
    DadezSectionFSLayer* layer = DadezSectionFSLayer::Create(decompressor);
    g_pFS = layer;
    Resolve::Init("");

    ResolveObject* object = Resolve::Load("unit.drm");
    fuzz::PumpLoad(object, (hash >> 4) % 8 == 0 ? 1 + (hash >> 8) % 16 : 0);
    Resolve::DumpDRMs();
    fuzz::ReleaseAndDrain(object);

    Resolve::Shutdown();
    DadezSectionLoader::Reset();
    g_pFS = nullptr;
    KIV_DELETE(layer);
    KIV_DELETE(decompressor);
    KIV_DELETE(archive);
    return 0;
}
