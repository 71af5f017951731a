#pragma once
// The game's data folders of the current configuration: the data root
// ("GeneratedData\GameAssets\<config>", or the name itself with direct data),
// where the start-up finds "symbol.ids", and the cooked-data root
// ("GeneratedData\GameAssets\cooked_<config>\", or "<config>\") with the sound
// stream folders made from it.

// Takes the configuration name (at most 32 characters; longer is cut) and
// builds the roots from it.
void MAIN_SetAssetRoots(const char* configName);
const char* MAIN_GetConfigName();
const char* MAIN_GetDataRoot();
const char* MAIN_GetCookedDataRoot();
// "%saudio\streams\" and "%scinstream\" of the cooked-data root.
const char* MAIN_GetAudioStreamFolder();
const char* MAIN_GetCinematicStreamFolder();
// The shell's direct-data switch: the name itself is the root.
void MAIN_SetDirectData(bool on);
