// Resource files on the loose-file path: "unit.drm" (plain or in the block
// container) with the files it includes is loaded through the decompressor
// layer by the real loader and its section handlers, then released; some
// inputs release it part way through the load instead.
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/FuzzFiles.h"
#include "fuzzsupport/MemoryFileSystem.h"
#include "fuzzsupport/ResolvePump.h"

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
    below.AddAll(input);
    g_pFS = s_layer;
    Resolve::Init("");

    ResolveObject* object = Resolve::Load("unit.drm");
    fuzz::PumpLoad(object, (hash >> 4) % 8 == 0 ? 1 + (hash >> 8) % 16 : 0);
    fuzz::ReleaseAndDrain(object);

    Resolve::Shutdown();
    g_pFS = nullptr;
    return 0;
}
