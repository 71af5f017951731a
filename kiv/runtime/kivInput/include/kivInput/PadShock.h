#pragma once
// Pad vibration ("pad shock"): authored effects played by name from a padshock
// library, and simple timed rumbles, mixed every frame into the motors of the
// current pad. Effects start paused (play = PADSHOCK_Play, then
// PADSHOCK_Resume) and can be paused, sped up, scaled, looped and stopped;
// the development build's tool link previews effects live and hears which
// effects start and stop.
//
// Library file ("padshocklib.tfb" under "<data root>padshock\"), little-endian:
//   0   4 bytes   not read
//   4   int32     entry count
//   8   entries   per entry: int32 (not read), int32 offset of the effect
//                 record; sorted by effect name without regard to case
// Effect record (4-byte aligned):
//   0   "PHI!"    magic
//   4   int32     version, 31
//   8   char[64]  effect name, zero-terminated
//   72  int32     channel count
//   76  int32     loop mode: 0 play once, 1 loop
//   80  float     loop start time (s)     84 float loop end time (s)
//   96  channels  each: int32 point count n, int32 kind (1 linear, 2 steps),
//                 int32 (not read), float bias, float scale, then n points of
//                 (float time s, float value); the next follows 20 + 8n bytes on
// A library that breaks any of these rules, or a looping effect whose loop end
// is not after its loop start, is refused whole with one log line.
//
// Main thread only; the update allocates nothing.

#include "kivSys/Types.h"

namespace kiv
{
struct PadShockLibrary;

enum
{
    kPadShockMaxInstances = 16,
    kPadShockMaxRumbles = 8,
    kPadShockMaxLibraries = 2,
    kPadShockPreviewBytes = 1024,
    kPadShockVersion = 31,
    kPadShockRecordHeader = 96,
    kPadShockNameChars = 64,
    // Tool-link messages.
    kPadShockMsgPreview = 26,
    kPadShockMsgStarted = 27,
    kPadShockMsgStopped = 28,
    kPadShockMsgStopGraceful = 29,
};

void PADSHOCK_Init();
// Removes the tool-link handler (INPUT_Shutdown).
void PADSHOCK_Shutdown();
// Null when the file is missing (reported) or damaged (one log line).
PadShockLibrary* PADSHOCK_LoadLibrary(const char* fileName, bool makeDefault);
// Loads a library from bytes already in memory (the buffer is copied).
PadShockLibrary* PADSHOCK_LoadLibraryFromMemory(const char* name, const void* data, uint32 size, bool makeDefault);
void PADSHOCK_UnloadLibrary(PadShockLibrary* library);
void PADSHOCK_UnloadAll();
PadShockLibrary* PADSHOCK_GetDefaultLibrary();
// One frame of mixing; `dt` in seconds.
void PADSHOCK_Update(float dt);
// Starts an instance (paused); 0 when the effect is missing or no instance is free.
int32 PADSHOCK_Play(int controller, const char* effectName, PadShockLibrary* library);
bool PADSHOCK_IsLoopingEffect(const char* effectName, PadShockLibrary* library);
void PADSHOCK_Pause(int32 handle);
void PADSHOCK_Resume(int32 handle);
bool PADSHOCK_IsActive(int32 handle);
float PADSHOCK_GetDuration(int32 handle);
bool PADSHOCK_IsLooping(int32 handle);
void PADSHOCK_Stop(int32 handle, bool graceful);
void PADSHOCK_SetSpeedMult(int32 handle, float speedMult);
void PADSHOCK_SetIntensity(int32 handle, float intensity);
int32 PADSHOCK_FindByName(const char* effectName);
void PADSHOCK_StopLibrary(PadShockLibrary* library);
void PADSHOCK_StopEffects(bool graceful);
void PADSHOCK_PauseAll();
void PADSHOCK_ResumeAll();
void PADSHOCK_StopAll(int controller);
// Timed rumbles: intensities 0..255, lengths in 30 Hz frames; a non-zero id
// reuses the slot that already has it.
void PADSHOCK_Rumble(int controller, int intensity0, int frames0, int onOff0, int intensity1, int frames1,
                     int onOff1, int32 id);
void PADSHOCK_RumbleOnOff(int controller, bool on, int frames0, int intensity1, int frames1);
void PADSHOCK_RumbleMotor0(int controller, bool on, int frames);
void PADSHOCK_RumbleMotor1(int controller, int intensity, int frames);
void PADSHOCK_SaveRumbles();
void PADSHOCK_RestoreRumbles();
void PADSHOCK_EnableVibration();
void PADSHOCK_DisableVibration();
bool PADSHOCK_IsVibrationEnabled();
// Announces every active instance to the tool (the tool link calls it on connect).
void PADSHOCK_AnnounceActive();
// The tool link's message handler (registered by PADSHOCK_Init when a link exists).
bool PADSHOCK_HandleToolMessage(uint16 messageId, uint16 length, const void* payload);
// The motor totals of the last update, before the vibration switches (tests, debug display).
float PADSHOCK_GetLastMotorTotal(int motor);
} // namespace kiv
