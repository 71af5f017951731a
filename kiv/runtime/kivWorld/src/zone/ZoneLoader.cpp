// The zone loader's record, options and callback.
#include "kivWorld/ZoneLoader.h"
#include "kivWorld/WorldOptions.h"

#include "kivWorld/Stream.h"

#include "kivFile/FileSystem.h"
#include "kivFile/FileSystemStack.h"
#include "kivResource/Resolve.h"
#include "kivSys/Assert.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

#include <cstdio>

namespace kiv
{
namespace
{
ZoneRecord s_zone = {nullptr, nullptr};

TraceLog& ZoneLog()
{
    static TraceLog s_log("Zone", &g_defaultLog, TraceLog::kInherit);
    return s_log;
}

Option<const char*>& ZoneName()
{
    return WorldOptions::ZoneName();
}

void LoadCommand(CommandOption*)
{
    ZONE_Load();
}

void UnloadCommand(CommandOption*)
{
    ZONE_Unload();
}

void ZoneLoaded(void* data, void* name, void* zonePtr, ResolveObject* object)
{
    ZoneRecord* zone = static_cast<ZoneRecord*>(zonePtr);
    TraceLogPrintf(ZoneLog().GetIndex(), "Loaded %s\n", name ? static_cast<const char*>(name) : "?");
    KIV_ASSERT_MSG(zone->m_resolveObject == object, "zone->m_resolveObject == pObject");
    KIV_ASSERT_MSG(zone->m_zoneData == static_cast<const uint32*>(data),
                   "zone->m_zoneData == static_cast<ZoneData*>(pData)");
    const uint32* words = static_cast<const uint32*>(data);
    TraceLogPrintf(ZoneLog().GetIndex(), "DATA = 0x%08x\n", words ? words[0] : 0u);
}

char s_loadedName[260];
} // namespace

void ZONE_RegisterOptions()
{
    static CommandOption s_load("Zone/Load", &LoadCommand);
    static CommandOption s_unload("Zone/Unload", &UnloadCommand);
    ZoneName();
}

void ZONE_SetName(const char* name)
{
    ZoneName().Set(name ? name : "");
}

void ZONE_Load()
{
    char path[300];
    const int n = std::snprintf(path, sizeof(path), "%s%s.drm", STREAM_GetDataRoot(), ZoneName().Get());
    if (n < 0 || uint32(n) >= sizeof(path) || !g_pFS || !g_pFS->FileExists(path))
    {
        TraceLogPrintf(ZoneLog().GetIndex(), "No zone file %s\n", path);
        return;
    }
    // The zone held goes first: its handle would otherwise be lost.
    ZONE_Unload();
    std::snprintf(s_loadedName, sizeof(s_loadedName), "%s", ZoneName().Get());
    s_zone.m_resolveObject = Resolve::Load(path, &ZoneLoaded, s_loadedName, &s_zone,
                                           reinterpret_cast<void**>(const_cast<uint32**>(&s_zone.m_zoneData)), nullptr,
                                           nullptr, false, 3);
}

void ZONE_Unload()
{
    if (!s_zone.m_resolveObject)
        return;
    Resolve::ReleaseHandle(s_zone.m_resolveObject);
    s_zone.m_resolveObject = nullptr;
    s_zone.m_zoneData = nullptr;
}

const ZoneRecord& ZONE_GetRecord()
{
    return s_zone;
}
} // namespace kiv
