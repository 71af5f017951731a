// The game's link to the world's streaming and save modules. While those
// modules are not part of the program the world has no units: a level load
// fails with a logged line, the streaming queue is idle, and the save area
// keeps only its three progress records.
#include "GameWorld.h"

#include "kivSave/SaveProgressData.h"
#include "kivSys/DebugPrintf.h"

#include <cstring>

namespace
{
kiv::SaveProgressData s_progress[3];
bool s_progressBuilt = false;

// The streaming budget reported while no streaming heap exists (the world
// takes nothing from it yet).
const kiv::int32 kNotionalStreamingBytes = 256 * 1024 * 1024;
} // namespace

namespace GameWorld
{
void StreamInit(bool withUnitList)
{
    KIV_UNUSED(withUnitList);
}

void StreamShutdown()
{
}

bool PollLoadQueue()
{
    return false;
}

bool IsLoadQueueBusy()
{
    return false;
}

kiv::StreamUnit* LevelLoadAndInit(const char* name, bool loadFromSavedState)
{
    KIV_UNUSED(loadFromSavedState);
    kiv::DebugPrintf("STREAM_LevelLoadAndInit: no streaming module to load \"%s\"\n", name ? name : "");
    return nullptr;
}

kiv::StreamUnit* GetStreamUnitWithName(const char* name)
{
    KIV_UNUSED(name);
    return nullptr;
}

bool IsUnitLoaded(const char* name)
{
    KIV_UNUSED(name);
    return false;
}

const char* GetUnitName(const kiv::StreamUnit* unit)
{
    KIV_UNUSED(unit);
    return "";
}

const char* GetUnitListName(kiv::int32 unitId)
{
    KIV_UNUSED(unitId);
    return "";
}

void ForEachLoadedUnit(void (*visit)(kiv::StreamUnit* unit, void* context), void* context)
{
    KIV_UNUSED(visit);
    KIV_UNUSED(context);
}

void DumpAllUnits()
{
}

void FreeDumpedUnits()
{
}

void ProcessStreamLayers()
{
}

void ProcessSceneLayers()
{
}

void SaveInit()
{
}

void SaveShutdown()
{
}

void SaveProcess()
{
}

void SaveClearMemory(bool clearProfile)
{
    KIV_UNUSED(clearProfile);
}

void SaveGameToArea()
{
}

bool RestoreGame()
{
    return false;
}

void ClearSaveRequests()
{
}

kiv::SaveProgressData* GetProgressDataForSlot(kiv::uint32 slot)
{
    if (!s_progressBuilt)
    {
        for (kiv::SaveProgressData& record : s_progress)
        {
            std::memset(&record, 0, sizeof(record));
            kiv::SaveProgressData::InitDateTime(record.dateTime);
        }
        s_progressBuilt = true;
    }
    if (slot < 1 || slot > 3)
    {
        kiv::DebugPrintf("Bad slot ID %d in SAVE_GetProgressDataForSlot!.\n", int(slot));
        slot = slot < 1 ? 1 : 3;
    }
    return &s_progress[slot - 1];
}

kiv::int32 GetStreamingHeapFree()
{
    return kNotionalStreamingBytes;
}

kiv::uint32 GetStreamingHeapLargestFree()
{
    return kiv::uint32(kNotionalStreamingBytes);
}
} // namespace GameWorld
