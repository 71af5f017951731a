#pragma once
// The shell's settings store (the "registry"): one file-backed store for the
// process, loaded on first use. A damaged store logs one line and reads as
// empty (the defaults apply); a failed save logs one line.

#include "kivRender/pcshared/DeviceSettings.h"

namespace platform
{
class SettingsStore;
}

namespace kiv
{
extern const char kGraphicsSettingsKey[]; // "SOFTWARE\\Ostrand\\Velmora\\Graphics"
extern const char kControlsSettingsKey[]; // "SOFTWARE\\Ostrand\\Velmora\\Controls"

// The store, loaded on first use from `path` given to UseSettingsStoreFile
// (the default location otherwise).
platform::SettingsStore& GetSettingsStore();
// Points the store at another file (tests, tools) and reloads it.
void UseSettingsStoreFile(const char* path);
// Drops the store from memory (shut-down; the next use loads it again).
void ReleaseSettingsStore();
// Writes the store; false (logged) when it failed.
bool SaveSettingsStore();
// deviceSettings <-> the graphics key.
void ReadDeviceSettings(DeviceSettings& settings);
bool WriteDeviceSettings(const DeviceSettings& settings);
} // namespace kiv
