#include "kivRender/pcshared/PCDeviceManager.h"

#include "kivRender/pcshared/PresentPacer.h"
#include "kivSys/Alloc.h"
#include "kivSys/SystemClock.h"

#include <cstdio>

namespace kiv
{
namespace
{
// A device manager whose device accepts every call.
class AcceptingDeviceManager : public IPCDeviceManager
{
public:
    explicit AcceptingDeviceManager(int backEnd) : m_backEnd(backEnd) {}
    int GetBackEnd() const override { return m_backEnd; }
    int GetStatus() const override { return 0; }
    uint32 GetFeatureLevel() const override { return m_backEnd == kBackEndD3D11 ? 0xB000u : 0u; }
    bool IsDebugRuntime() const override { return false; }
    bool HasModeScaling() const override { return false; }
    bool CreateDevice(void* window, const DeviceSettings& settings) override
    {
        (void)window;
        m_settings = settings;
        m_hasDevice = true;
        return true;
    }
    void DestroyDevice() override { m_hasDevice = false; }
    bool HasDevice() const override { return m_hasDevice; }
    void CheckLostDevice() override {}
    bool ApplySettings(const DeviceSettings& settings) override
    {
        m_settings = settings;
        return true;
    }
    const DeviceSettings& GetSettings() const override { return m_settings; }
    void ResizeDevice(int32, int32) override {}
    bool IsFlushDone() const override { return true; }
    void SetDisplayRefreshRate(uint32 refreshHz) override { m_pacer.SetRefreshRate(refreshHz); }
    void Present() override
    {
        // A device that presents with v-sync shows one frame per refresh; the
        // benchmark measures the frames the program can make.
        if (!m_hasDevice || m_settings.VSyncMode == 0 || m_settings.Benchmark)
        {
            m_pacer.Reset();
            return;
        }
        const uint64 waitUs = m_pacer.NextWait(SystemClock::GetMicroseconds());
        if (waitUs >= 1000)
            SystemClock::Sleep(uint32(waitUs / 1000));
    }

private:
    int m_backEnd;
    bool m_hasDevice = false;
    DeviceSettings m_settings;
    PresentPacer m_pacer;
};

// Fails its device once when asked to.
class StandInDeviceManager : public AcceptingDeviceManager
{
public:
    using AcceptingDeviceManager::AcceptingDeviceManager;
    bool CreateDevice(void* window, const DeviceSettings& settings) override;
};

AcceptingDeviceManager* s_managerD3D9 = nullptr;
AcceptingDeviceManager* s_managerD3D11 = nullptr;
bool s_failManagers = false;
bool s_failDevice = false;
char s_dialogVersion[64];

bool StandInDeviceManager::CreateDevice(void* window, const DeviceSettings& settings)
{
    if (s_failDevice)
    {
        s_failDevice = false;
        return false;
    }
    return AcceptingDeviceManager::CreateDevice(window, settings);
}
} // namespace

bool CreatePCDeviceManagers(bool allowD3D11)
{
    ReleasePCDeviceManagers();
    if (s_failManagers)
    {
        s_failManagers = false;
        return false;
    }
    s_managerD3D9 = KIV_NEW(StandInDeviceManager, kMemTagDebug, IPCDeviceManager::kBackEndD3D9);
    if (allowD3D11)
        s_managerD3D11 = KIV_NEW(StandInDeviceManager, kMemTagDebug, IPCDeviceManager::kBackEndD3D11);
    return s_managerD3D9 || s_managerD3D11;
}

void ReleasePCDeviceManagers()
{
    KIV_DELETE(s_managerD3D11);
    KIV_DELETE(s_managerD3D9);
    s_managerD3D11 = nullptr;
    s_managerD3D9 = nullptr;
}

IPCDeviceManager* IPCDeviceManagerPtr()
{
    if (s_managerD3D11)
        return s_managerD3D11;
    return s_managerD3D9;
}

void SetPCDeviceFailureForTest(bool managers, bool device)
{
    s_failManagers = managers;
    s_failDevice = device;
}

bool RunGraphicsSettingsDialog(void* owner, DeviceSettings& settings)
{
    (void)owner;
    (void)settings;
    return false;
}

void SetGraphicsSettingsDialogVersion(const char* text)
{
    std::snprintf(s_dialogVersion, sizeof(s_dialogVersion), "%s", text ? text : "");
}
} // namespace kiv
