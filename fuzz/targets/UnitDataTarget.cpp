// Stream unit files: the unit's ".drm" is loaded and relocated by the
// resource loader, and its primary section goes through the check the world
// makes before it uses any of a unit's data.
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
    fuzz::MemoryFileSystem files;
    files.SetChunkSize(256u << (fuzz::InputHash(data, size) % 8));
    files.Add("unit.drm", data, uint32(size));
    g_pFS = &files;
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
    Resolve::Shutdown();
    g_pFS = nullptr;
    return 0;
}
