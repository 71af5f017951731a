#pragma once
// The data root and the path builders every subsystem uses to turn a short
// resource name into a path. The data root is the folder prefix the platform
// configuration sets: "<config>\" with the archive, and
// "GeneratedData\GameAssets\cooked_<config>\" for loose files. It lives with the
// lowest module that builds paths from it (the localisation table).
//
// Every builder writes into `out` (room for `capacity` bytes, terminator
// included). A result that does not fit leaves `out` empty and answers the
// failure value (null, or 0). Main thread.

#include "kivSys/Types.h"

namespace kiv
{
enum
{
    kMaxDataRootChars = 63,   // characters of the data root
    kMaxPlatformConfigChars = 31,
};

// Sets the configuration and the data root made from it; a name longer than
// kMaxPlatformConfigChars is refused (false, nothing changes).
bool SetPlatformConfig(const char* name, bool archive);
// The configuration name ("" until set) and the data root ("" until set).
const char* GetPlatformConfig();
const char* GetDataRoot();

// data root + name + ".drm"; a pointer to the terminating zero, null when it does not fit.
char* MakeDRMPath(char* out, uint32 capacity, const char* name);
// data root + "StreamGroups\" + name + ".drm".
char* MakeStreamGroupPath(char* out, uint32 capacity, const char* name);
// data root + "StreamLayers\" + layer + "_" + part + ".drm".
char* MakeStreamLayerPath(char* out, uint32 capacity, const char* layer, const char* part);
// The formatted builders answer the characters written (0 when it does not fit):
// "%spadshock\%s", "%smusic\%s\%s" (the name twice), "%simage\%s.raw".
int MakePadshockPath(char* out, uint32 capacity, const char* name);
int MakeMusicPath(char* out, uint32 capacity, const char* name);
int MakeImagePath(char* out, uint32 capacity, const char* name);
// The text itself; a pointer to its terminating zero.
char* CopyPathText(char* out, uint32 capacity, const char* text);
} // namespace kiv
