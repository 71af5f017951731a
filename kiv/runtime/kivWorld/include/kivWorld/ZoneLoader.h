#pragma once
// The zone loader: a development aid. From the option menu a developer names
// a resource file ("Zone/Name"), loads it as a zone ("Zone/Load") and unloads
// it ("Zone/Unload"); the "Zone" trace channel shows when it arrived and the
// first word of its data. Nothing else reads a zone. A second load releases
// the zone held; a name without a file loads nothing. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
class ResolveObject;

struct ZoneRecord
{
    const uint32* m_zoneData;
    ResolveObject* m_resolveObject;
};

void ZONE_Load();
void ZONE_Unload();
const ZoneRecord& ZONE_GetRecord();
// Registers the three options (once).
void ZONE_RegisterOptions();
void ZONE_SetName(const char* name);
} // namespace kiv
