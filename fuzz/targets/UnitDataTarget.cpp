// Stream unit files: the unit's ".drm" is loaded and relocated by the
// resource loader, and its primary section goes through the check the world
// makes before it uses any of a unit's data. The loader stays up across
// inputs, as in the game (each input's file is released and its reads
// drained before the next, so no input sees another's state).
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/FuzzFiles.h"
#include "fuzzsupport/MemoryFileSystem.h"
#include "fuzzsupport/ResolvePump.h"

#include "kivFile/FileSystemStack.h"
#include "kivResource/Resolve.h"
#include "kivResource/ResolveObject.h"
#include "kivWorld/unit/UnitDataCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    static fuzz::MemoryFileSystem s_files;
    s_files.Clear();
    s_files.SetChunkSize(256u << (fuzz::InputHash(data, size) % 8));
    s_files.Add("unit.drm", data, uint32(size));
    g_pFS = &s_files;
    if (!Resolve::IsInitialised())
        Resolve::Init("");
    void* primary = nullptr;
    ResolveObject* object = Resolve::Load("unit.drm", Resolve::DefaultCallback, nullptr, nullptr, &primary);
    fuzz::PumpLoad(object, 0);
    if (object && object->IsLoaded() && !object->HasFailed())
    {
        char reason[256];
        CheckUnitData(object->GetPrimaryResource(), GetPrimaryResourceBytes(object), reason, sizeof(reason));
    }
    fuzz::ReleaseAndDrain(object);
    if (s_files.GetNumLiveRequests() != 0 || Resolve::IsAnyLoading() || Resolve::Find("unit.drm"))
        fuzz::Finding("the unit's load left state behind for the next input");
    return 0;
}
