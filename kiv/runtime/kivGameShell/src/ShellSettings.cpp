#include "kivGameShell/ShellSettings.h"

#include "kivSys/DebugPrintf.h"
#include "platform/SettingsStore.h"

#include <memory>
#include <string>

namespace kiv
{
const char kGraphicsSettingsKey[] = "SOFTWARE\\Ostrand\\Velmora\\Graphics";
const char kControlsSettingsKey[] = "SOFTWARE\\Ostrand\\Velmora\\Controls";

namespace
{
std::unique_ptr<platform::SettingsStore> s_store;

void LoadStore(const char* path)
{
    s_store.reset(new platform::SettingsStore(path));
    std::string error;
    if (s_store->Load(&error) == platform::SettingsStore::kLoadDamaged)
        DebugPrintf("[Settings] %s unusable (%s): using the defaults\n", s_store->GetPath().c_str(), error.c_str());
}
} // namespace

platform::SettingsStore& GetSettingsStore()
{
    if (!s_store)
        LoadStore(nullptr);
    return *s_store;
}

void UseSettingsStoreFile(const char* path)
{
    LoadStore(path);
}

void ReleaseSettingsStore()
{
    s_store.reset();
}

bool SaveSettingsStore()
{
    std::string error;
    if (GetSettingsStore().Save(&error))
        return true;
    DebugPrintf("[Settings] cannot save %s: %s\n", GetSettingsStore().GetPath().c_str(), error.c_str());
    return false;
}

void ReadDeviceSettings(DeviceSettings& settings)
{
    settings.Read(GetSettingsStore(), kGraphicsSettingsKey);
}

bool WriteDeviceSettings(const DeviceSettings& settings)
{
    settings.Write(GetSettingsStore(), kGraphicsSettingsKey);
    return SaveSettingsStore();
}
} // namespace kiv
