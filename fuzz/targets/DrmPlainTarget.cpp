// Resource files on the loose-file path: "unit.drm" (plain or in the block
// container) with the files it includes is loaded through the decompressor
// layer by the real loader and its section handlers, then released; some
// inputs release it part way through the load instead.
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/FuzzFiles.h"
#include "fuzzsupport/MemoryFileSystem.h"

#include "kivFile/FileSystemStack.h"
#include "kivFile/ResolveDecompressor.h"
#include "kivResource/Resolve.h"
#include "kivSys/Alloc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    const uint32 hash = fuzz::InputHash(data, size);
    const fuzz::FuzzFiles input(data, size);
    // One decoder for the whole run, as the game keeps one (its buffers are large).
    static fuzz::MemoryFileSystem s_below;
    static ResolveDecompressor* s_layer = KIV_NEW(ResolveDecompressor, GetFileMemTag(), &s_below);
    fuzz::MemoryFileSystem& below = s_below;
    below.Clear();
    below.SetChunkSize(64u << (hash % 12));
    for (uint32 i = 0; i < input.GetCount(); ++i)
        below.Add(input.Get(i).m_name, input.Get(i).m_data, input.Get(i).m_size);
    g_pFS = s_layer;
    Resolve::Init("");

    ResolveObject* object = Resolve::Load("unit.drm");
    const bool cancel = (hash >> 4) % 8 == 0;
    const uint32 limit = cancel ? 1 + (hash >> 8) % 16 : 4000000;
    for (uint32 i = 0; i < limit && !Resolve::IsFullyLoaded(object); ++i)
        g_pFS->Update();
    if (!cancel && !Resolve::IsFullyLoaded(object))
        fuzz::Finding("a load never ended");
    Resolve::ReleaseHandle(object);
    for (uint32 i = 0; i < 4000000 && g_pFS->IsBusy(); ++i)
        g_pFS->Update();
    if (g_pFS->IsBusy())
        fuzz::Finding("reads still run after the load was released");

    Resolve::Shutdown();
    g_pFS = nullptr;
    return 0;
}
