#pragma once
// The steps every resource-file target takes around a load through g_pFS.

#include "kivSys/Types.h"

namespace kiv
{
class ResolveObject;

namespace fuzz
{
// Drives g_pFS until `object` and every file it includes have loaded (or
// failed). With `stopAfter` > 0 stops after that many updates instead, so the
// release that follows cancels the load part way. A load that never ends
// is a finding.
void PumpLoad(ResolveObject* object, uint32 stopAfter);
// Releases `object` and drives g_pFS until no read runs; reads that never end
// are a finding.
void ReleaseAndDrain(ResolveObject*& object);
} // namespace fuzz
} // namespace kiv
