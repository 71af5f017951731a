#pragma once
// kiv::IPCDeviceManager: the shell's view of the graphics back-end's device
// manager (one for each of the two back-ends the program knows). Until the
// renderer exists, the managers are stand-ins whose devices accept every call:
// creation succeeds, the status is always 0 (ready), nothing is drawn; their
// presents keep the display's pace when v-sync is on.

#include "kivRender/pcshared/DeviceSettings.h"

namespace kiv
{
class IPCDeviceManager
{
public:
    enum BackEnd
    {
        kBackEndD3D9 = 9,
        kBackEndD3D11 = 11,
    };

    virtual ~IPCDeviceManager() {}
    virtual int GetBackEnd() const = 0;
    // 0 ready; -3 and -4 the device is lost for good (the settings must change).
    virtual int GetStatus() const = 0;
    // The adapter's feature level (0xB000 for 11.0), 0 where it has none.
    virtual uint32 GetFeatureLevel() const = 0;
    virtual bool IsDebugRuntime() const = 0;
    // Whether the current adapter's mode list carries scaling data.
    virtual bool HasModeScaling() const = 0;
    // Creates the device for the window (an opaque window pointer).
    virtual bool CreateDevice(void* window, const DeviceSettings& settings) = 0;
    virtual void DestroyDevice() = 0;
    virtual bool HasDevice() const = 0;
    // Tests for a lost device and resets it when it can.
    virtual void CheckLostDevice() = 0;
    virtual bool ApplySettings(const DeviceSettings& settings) = 0;
    virtual const DeviceSettings& GetSettings() const = 0;
    // Resizes the render device's back buffer (windowed mode).
    virtual void ResizeDevice(int32 width, int32 height) = 0;
    // Whether the previous frame's flush has finished (always true on 9).
    virtual bool IsFlushDone() const = 0;
    // The refresh rate of the display the device's window is shown on; 0 when
    // it is shown on none (an offscreen window).
    virtual void SetDisplayRefreshRate(uint32 refreshHz) = 0;
    // Presents the finished frame. With v-sync on (VSyncMode not 0, not in
    // benchmark mode) and a display, the present waits for its next refresh.
    virtual void Present() = 0;
};

// Creates the device managers: always the first back-end's, the second when
// `allowD3D11`. The second becomes the one in use when it exists. False when
// none could be created.
bool CreatePCDeviceManagers(bool allowD3D11);
// Releases both managers (and their devices).
void ReleasePCDeviceManagers();
// The manager in use, or null.
IPCDeviceManager* IPCDeviceManagerPtr();

// Makes the next CreatePCDeviceManagers (or CreateDevice) fail, for tests of
// the start-up's failure paths. Cleared by each use.
void SetPCDeviceFailureForTest(bool managers, bool device);

// The graphics-settings dialog: offers `settings` for change; true when the
// user confirmed. The stand-in has no dialog and answers false.
bool RunGraphicsSettingsDialog(void* owner, DeviceSettings& settings);
// The version text the dialog shows in its title.
void SetGraphicsSettingsDialogVersion(const char* text);
} // namespace kiv
