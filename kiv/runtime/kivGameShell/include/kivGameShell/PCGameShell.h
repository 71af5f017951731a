#pragma once
// kiv::PCGameShell: the shell of this platform. It holds the graphics
// settings, the quit protocol (suspend flags that defer a quit), the cached
// aspect ratios, and implements the platform hooks of kiv::GameShell: error
// reports, the message pump, resource paths. The start-up (PCMain) makes the
// one instance and stores it in g_pGameShell.

#include "kivRender/pcshared/DeviceSettings.h"
#include "kivSys/GameShell.h"

namespace kiv
{
class PCGameShell : public GameShell
{
public:
    PCGameShell();
    ~PCGameShell() override;

    uint32 GetDRMPath(char* out, uint32 capacity, const char* name) override;
    float GetAspectRatio() override;
    void InvalidateAspectRatio() override;
    float GetAspectScale() override;
    bool IsWidescreen() override;
    bool IsUIWidthScaled() override { return false; }
    int ReportError(const char* text, int kind) override;
    bool PumpMessages(float frameTime) override;
    void RequestQuit() override;
    void SetSuspendFlags(uint32 bits) override;
    void ClearSuspendFlags(uint32 bits) override;
    void SetQuitRequested(bool requested) override;
    uint32 GetSuspendFlags() override { return m_suspendFlags; }
    uint32 GetQuitRequestTime() override { return m_quitRequestTime; }

    // Reads the argument file and the trace-log filter file, sets the start
    // unit and prints the help text when asked. True when the help text was
    // printed (the game's start-up then ends the program).
    bool ReadArgFile();

    // Quits now unless a suspend flag defers it: the window's close and
    // RequestQuit end here.
    void Quit();

    DeviceSettings deviceSettings;

private:
    uint32 m_suspendFlags;
    uint32 m_quitRequestTime;
    float m_aspectRatio;
    float m_fullscreenAspectRatio;
    bool m_quitPosted;
    bool m_previousPassIdle;
    bool m_soundPausedByPump;

};

// g_pGameShell as the platform's shell (null when none or another kind).
PCGameShell* GetPCGameShell();
} // namespace kiv
