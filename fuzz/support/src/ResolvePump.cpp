#include "fuzzsupport/ResolvePump.h"

#include "fuzzsupport/FuzzEnvironment.h"

#include "kivFile/FileSystemStack.h"
#include "kivResource/Resolve.h"

namespace kiv
{
namespace fuzz
{
namespace
{
const uint32 kMaxUpdates = 4000000;
}

void PumpLoad(ResolveObject* object, uint32 stopAfter)
{
    const uint32 limit = stopAfter ? stopAfter : kMaxUpdates;
    for (uint32 i = 0; i < limit && !Resolve::IsFullyLoaded(object); ++i)
        g_pFS->Update();
    if (!stopAfter && !Resolve::IsFullyLoaded(object))
        Finding("a load never ended");
}

void ReleaseAndDrain(ResolveObject*& object)
{
    Resolve::ReleaseHandle(object);
    for (uint32 i = 0; i < kMaxUpdates && g_pFS->IsBusy(); ++i)
        g_pFS->Update();
    if (g_pFS->IsBusy())
        Finding("reads still run after the load was released");
}
} // namespace fuzz
} // namespace kiv
