#pragma once
// The game's start-up: MAIN_StartUp runs once at the top of the main loop
// and brings the game up after the shell has made the window, the file
// systems and the render device; MAIN_DoMainInit creates the game's managers
// in their fixed order and chooses the main tracker's first state. The
// helpers here release what only the start-up knows about. Main thread only.

#include "kivSys/Types.h"

// False only when the argument file's "Help" option asks to stop.
bool MAIN_StartUp(const char* commandLine);
// False when input initialisation failed (no first state is chosen then).
bool MAIN_DoMainInit();
void MAIN_InitObjectSystems();
void MAIN_LoadGlobalObjects();
// The resource id of the script class the general bank's script data names
// (the game-globals script), 0 when it names none.
kiv::uint32 GeneralBankScriptId();
void MAIN_SyncProfileLanguage(bool force);

// The start-up's failure to bring input up: the message it shows and the exit
// code the program ends with (tests install a hook instead of ending).
typedef void (*StartupFailureHook)(const char* text, int exitCode);
void MAIN_SetStartupFailureHook(StartupFailureHook hook);
// The program's exit code: 0, or -1 after a start-up that could not bring
// input up.
int MAIN_GetExitCode();
void MAIN_ClearExitCodeForTests();

// Tear-down of what the start-up made (MAIN_UnInit calls them in its order).
void MAIN_RemoveToolLinkCallbacks();
void MAIN_FreeBuildId();
const char* MAIN_GetBuildId();
void MAIN_ShutdownObjectSystems();
void MAIN_DestroyEngineManagers();
// The runnable manager and the development build's resource viewers.
void MAIN_DestroyRunnablesAndViewers();
