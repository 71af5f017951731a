#pragma once
// The force feedback's shared state and its view of effect records.

#include "kivInput/PadShock.h"

#include <cstring>

namespace kiv
{
struct PadShockLibrary
{
    uint8* data;     // the whole file (owned)
    uint32 size;
    int32 numEntries;
    const uint8* const* records; // one per entry, inside data (owned array)
};

// A validated effect record, read in place.
struct PadShockEffect
{
    const uint8* record;

    static int32 ReadInt(const uint8* p)
    {
        int32 v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static float ReadFloat(const uint8* p)
    {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    const char* GetName() const { return reinterpret_cast<const char*>(record + 8); }
    int32 GetChannelCount() const { return ReadInt(record + 72); }
    int32 GetLoopMode() const { return ReadInt(record + 76); }
    float GetLoopStart() const { return ReadFloat(record + 80); }
    float GetLoopEnd() const { return ReadFloat(record + 84); }
    const uint8* GetChannel(int32 index) const
    {
        const uint8* c = record + kPadShockRecordHeader;
        for (int32 i = 0; i < index; ++i)
            c += 20 + 8 * ReadInt(c);
        return c;
    }
    // The largest last-point time over the channels.
    float GetDuration() const;
};

// Checks an effect record of at most `available` bytes; false with `why` set.
bool PadShockValidateRecord(const uint8* record, uint32 available, const char** why);

struct PadShockInstance
{
    const uint8* record; // null: inactive
    PadShockLibrary* library;
    bool active;
    bool playing;
    bool finishLoop;
    float time;
    float totalTime;
    float speedMult;
    float intensity;
    int32 priority;
    int32 handle;
};

struct PadShockRumble
{
    float time[2];
    float speed[2];
    int32 id;
};

struct PadShockState
{
    PadShockLibrary* libraries[kPadShockMaxLibraries];
    PadShockLibrary* defaultLibrary;
    int32 nextHandle;
    bool vibrationEnabled;
    PadShockInstance instances[kPadShockMaxInstances];
    PadShockRumble rumbles[kPadShockMaxRumbles];
    PadShockRumble rumbleBackup[kPadShockMaxRumbles];
    int32 motorModes[2];
    float lastTotals[2];
    uint8 preview[kPadShockPreviewBytes];
    int32 previewHandle;
    bool toolHandlerInstalled;
};
PadShockState& PadShockGlobals();

// Clears an instance, telling the tool that it stopped.
void PadShockClearInstance(PadShockInstance& instance);
// Starts an instance of a validated record (paused); 0 when none is free.
int32 PadShockStart(const uint8* record, PadShockLibrary* library);
// Registers (or removes) the tool link's message handler, when a link exists.
void PadShockInstallToolHandler(bool install);
// Tells the tool (development build, when connected) about an effect.
void PadShockSendToTool(uint16 messageId, const char* effectName);
} // namespace kiv
