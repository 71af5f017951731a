#pragma once
// kiv::DeviceSettings: the graphics settings record, kept by the shell and
// stored in the settings store under "SOFTWARE\\Ostrand\\Velmora\\Graphics".
// This is the renderer's record in its least form: the values the shell,
// the window and the benchmark use. The renderer extends it in place.

#include "kivSys/Types.h"

namespace platform
{
class SettingsStore;
}

namespace kiv
{
// The saved window placement: show state and the normal-position rectangle
// (screen pixels; right and bottom exclusive).
struct WindowPlacementRecord
{
    enum ShowState
    {
        kShowNormal = 1,
        kShowMinimized = 2,
        kShowMaximized = 3,
        kShowMinimize = 6,
        kShowMinNoActive = 7,
        kShowForceMinimize = 11,
    };
    int32 m_length;   // sizeof(WindowPlacementRecord): 0 = never saved
    int32 m_showState;
    int32 m_left, m_top, m_right, m_bottom;
};
static_assert(sizeof(WindowPlacementRecord) == 24, "stored as 24 bytes");

struct DeviceSettings
{
    int32 Fullscreen = 0;
    int32 ExclusiveFullscreen = 0;
    int32 FullscreenWidth = 1280;
    int32 FullscreenHeight = 720;
    int32 AspectRatio = 0;           // 0 automatic, else ratio x 10000
    WindowPlacementRecord WindowPlacement = {0, WindowPlacementRecord::kShowNormal, 0, 0, 0, 0};
    int32 VSyncMode = 1;             // 0 off, 1 on, 2 triple buffering
    // Set from the command line, never stored.
    bool Benchmark = false;
    bool Loop = false;

    // Reads the stored values over the current ones (missing values keep theirs).
    void Read(const platform::SettingsStore& store, const char* key);
    void Write(platform::SettingsStore& store, const char* key) const;
    // Applies "Name=value" lines of a settings file (the benchmark's) over the
    // current values; unknown names and bad numbers are skipped. False when the
    // file cannot be opened.
    bool ApplyFile(const char* path);
    // "Quality settings:" and the values, one per line ("\r\n").
    void Describe(char* out, uint32 capacity) const;
};
} // namespace kiv
