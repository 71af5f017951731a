#include "platform/PlatformClient.h"

namespace platform
{
namespace
{
// What every user without the platform's client program gets.
class NoPlatformClient : public PlatformClient
{
public:
    bool Init() override { return false; }
    bool IsClientRunning() override { return false; }
    void RunCallbacks() override {}
    void RegisterCallback(PlatformCallback*, int) override {}
    void UnregisterCallback(PlatformCallback*) override {}
    bool GetCurrentGameLanguage(const char**) override { return false; }
    bool GetIPCountry(const char**) override { return false; }
    void SetMiniDumpComment(const char*) override {}
    void WriteMiniDump(uint32_t, const void*, uint32_t) override {}
    void Shutdown() override {}
};

NoPlatformClient s_noPlatformClient;
PlatformClient* s_platformClient = &s_noPlatformClient;
} // namespace

PlatformClient* GetPlatformClient()
{
    return s_platformClient;
}

void SetPlatformClient(PlatformClient* client)
{
    s_platformClient = client ? client : &s_noPlatformClient;
}
} // namespace platform
