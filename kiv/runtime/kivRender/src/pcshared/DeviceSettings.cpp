#include "kivRender/pcshared/DeviceSettings.h"

#include "platform/SettingsStore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace kiv
{
namespace
{
struct SettingField
{
    const char* m_name;
    int32 DeviceSettings::*m_field;
};
const SettingField kSettingFields[] = {
    {"Fullscreen", &DeviceSettings::Fullscreen},
    {"ExclusiveFullscreen", &DeviceSettings::ExclusiveFullscreen},
    {"FullscreenWidth", &DeviceSettings::FullscreenWidth},
    {"FullscreenHeight", &DeviceSettings::FullscreenHeight},
    {"AspectRatio", &DeviceSettings::AspectRatio},
    {"VSyncMode", &DeviceSettings::VSyncMode},
};
} // namespace

void DeviceSettings::Read(const platform::SettingsStore& store, const char* key)
{
    for (const SettingField& f : kSettingFields)
    {
        int32 value = 0;
        if (store.GetInt(key, f.m_name, &value))
            this->*f.m_field = value;
    }
    std::vector<uint8_t> bytes;
    if (store.GetBinary(key, "WindowPlacement", &bytes) && bytes.size() == sizeof(WindowPlacement))
        std::memcpy(&WindowPlacement, bytes.data(), sizeof(WindowPlacement));
}

void DeviceSettings::Write(platform::SettingsStore& store, const char* key) const
{
    for (const SettingField& f : kSettingFields)
        store.SetInt(key, f.m_name, this->*f.m_field);
    store.SetBinary(key, "WindowPlacement", &WindowPlacement, sizeof(WindowPlacement));
}

bool DeviceSettings::ApplyFile(const char* path)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return false;
    // A benchmark runs without v-sync unless its file asks for it.
    VSyncMode = 0;
    char line[256];
    while (std::fgets(line, sizeof(line), file))
    {
        char* eq = std::strchr(line, '=');
        if (!eq)
            continue;
        *eq = '\0';
        char* stop = nullptr;
        const long value = std::strtol(eq + 1, &stop, 10);
        if (stop == eq + 1)
            continue;
        for (const SettingField& f : kSettingFields)
        {
            if (strcasecmp(line, f.m_name) == 0)
                this->*f.m_field = int32(value);
        }
    }
    std::fclose(file);
    return true;
}

void DeviceSettings::Describe(char* out, uint32 capacity) const
{
    if (!out || capacity == 0)
        return;
    int n = std::snprintf(out, capacity, "Quality settings:\r\n");
    for (const SettingField& f : kSettingFields)
    {
        if (n < 0 || uint32(n) >= capacity)
            break;
        n += std::snprintf(out + n, capacity - uint32(n), "%s = %d\r\n", f.m_name, int(this->*f.m_field));
    }
}
} // namespace kiv
