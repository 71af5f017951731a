// The player's bindings in the settings store: one value per virtual button
// (a comma-separated list of decimal source numbers) under the controls key
// for the keyboard and mouse, and under a sub-key named after the pad for the
// pad's bindings, its axes ("A%d") and the inverted axes ("Inverted").
#include "kivInput/InputRemapDevice.h"

#include "kivGameShell/ShellSettings.h"
#include "kivSys/DebugPrintf.h"
#include "platform/SettingsStore.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kiv
{
namespace
{
const size_t kRemapValueChars = 255; // values are read into 256-character buffers

// Splits a value into its numbers; non-numeric text reads as 0.
int ParseRemapList(const std::string& text, long* out, int capacity)
{
    const std::string value = text.substr(0, kRemapValueChars);
    int n = 0;
    size_t start = 0;
    if (value.empty())
        return 0;
    while (start <= value.size())
    {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos)
            comma = value.size();
        const std::string token = value.substr(start, comma - start);
        const long number = std::strtol(token.c_str(), nullptr, 10);
        if (n < capacity)
            out[n] = number;
        ++n;
        start = comma + 1;
    }
    return n;
}

std::string JoinRemapList(const long* values, int count)
{
    std::string out;
    char number[16];
    for (int i = 0; i < count; ++i)
    {
        std::snprintf(number, sizeof(number), i ? ",%ld" : "%ld", values[i]);
        out += number;
    }
    return out;
}

std::string MakeSubKey(const char* key, const char* device)
{
    return std::string(key) + "\\" + device;
}

// Every number of the list is in [0, limit).
bool RemapListInRange(const std::string& text, long limit)
{
    long numbers[64];
    const int n = ParseRemapList(text, numbers, 64);
    if (n > 64)
        return false;
    for (int i = 0; i < n; ++i)
    {
        if (numbers[i] < 0 || numbers[i] >= limit)
            return false;
    }
    return true;
}
} // namespace

bool InputRemapDevice::LoadControlsKey(const char* key, const char* subKey, bool apply)
{
    platform::SettingsStore& store = GetSettingsStore();
    char name[16];
    std::string value;
    long numbers[64];
    const bool hasSub = subKey && store.HasKey(subKey);

    if (!apply)
    {
        // Check everything before any of it is used: a damaged key must not
        // leave half the player's bindings applied.
        int32 unused = 0;
        for (int t = 0; t < m_numButtons; ++t)
        {
            std::snprintf(name, sizeof(name), "%d", t);
            if (store.GetInt(key, name, &unused))
                return false;
            if (store.GetString(key, name, &value) && !RemapListInRange(value, m_numButtons))
                return false;
            if (hasSub && store.GetString(subKey, name, &value) && !RemapListInRange(value, m_numButtons))
                return false;
        }
        for (int a = 0; hasSub && a < m_numAxes; ++a)
        {
            std::snprintf(name, sizeof(name), "A%d", a);
            if (store.GetString(subKey, name, &value) && !RemapListInRange(value, m_numAxes))
                return false;
        }
        if (hasSub && store.GetString(subKey, "Inverted", &value) && !RemapListInRange(value, m_numAxes))
            return false;
        return true;
    }

    // Values present replace the defaults of their button, axis or list.
    for (int t = 0; t < m_numButtons; ++t)
    {
        std::snprintf(name, sizeof(name), "%d", t);
        if (store.GetString(key, name, &value))
            UnbindButtons(t, 0);
    }
    if (hasSub)
    {
        for (int a = 0; a < m_numAxes; ++a)
        {
            std::snprintf(name, sizeof(name), "A%d", a);
            if (store.GetString(subKey, name, &value))
                UnbindPlainAxes(a);
        }
        for (int t = 0; t < m_numButtons; ++t)
        {
            std::snprintf(name, sizeof(name), "%d", t);
            if (store.GetString(subKey, name, &value))
                UnbindButtons(t, 1);
        }
        if (store.GetString(subKey, "Inverted", &value))
        {
            for (int a = 0; a < m_numAxes; ++a)
                SetAxisInverted(a, false);
        }
    }
    for (int t = 0; t < m_numButtons; ++t)
    {
        std::snprintf(name, sizeof(name), "%d", t);
        if (!store.GetString(key, name, &value))
            continue;
        const int n = ParseRemapList(value, numbers, 64);
        for (int i = 0; i < n && i < 64; ++i)
            BindButton(t, int(numbers[i]), 0, 0);
    }
    if (hasSub)
    {
        for (int a = 0; a < m_numAxes; ++a)
        {
            std::snprintf(name, sizeof(name), "A%d", a);
            if (!store.GetString(subKey, name, &value))
                continue;
            const int n = ParseRemapList(value, numbers, 64);
            for (int i = 0; i < n && i < 64; ++i)
                BindAxis(a, uint32(numbers[i]));
        }
        if (store.GetString(subKey, "Inverted", &value))
        {
            const int n = ParseRemapList(value, numbers, 64);
            for (int i = 0; i < n && i < 64; ++i)
                SetAxisInverted(int(numbers[i]), true);
        }
        for (int t = 0; t < m_numButtons; ++t)
        {
            std::snprintf(name, sizeof(name), "%d", t);
            if (!store.GetString(subKey, name, &value))
                continue;
            const int n = ParseRemapList(value, numbers, 64);
            for (int i = 0; i < n && i < 64; ++i)
                BindButton(t, int(numbers[i]), 1, 0);
        }
    }
    return true;
}

void InputRemapDevice::LoadFromRegistry(const char* key)
{
    ResetBindings();
    ApplyDefaults(true, true, true);
    platform::SettingsStore& store = GetSettingsStore();
    if (!key || !store.HasKey(key))
        return;
    const std::string subKey = MakeSubKey(key, m_wrapped->GetName());
    if (!LoadControlsKey(key, subKey.c_str(), false))
    {
        DebugPrintf("[Input] the controls settings under %s are damaged: using the default bindings\n", key);
        return;
    }
    LoadControlsKey(key, subKey.c_str(), true);
}

int InputRemapDevice::SaveToRegistry(const char* key)
{
    platform::SettingsStore& store = GetSettingsStore();
    const std::string subKey = MakeSubKey(key, m_wrapped->GetName());
    char name[16];
    long numbers[kButtonSlots];
    for (int t = 0; t < m_numButtons; ++t)
    {
        int keyboardCount = 0, padCount = 0;
        long padNumbers[kButtonSlots];
        for (int s = 0; s < kMaxButtonSources; ++s)
        {
            const ButtonBinding* b = GetButtonSource(t, s);
            if (!b)
                break;
            if (b->m_pad)
                padNumbers[padCount++] = b->m_srcButtonIndex;
            else
                numbers[keyboardCount++] = b->m_srcButtonIndex;
        }
        std::snprintf(name, sizeof(name), "%d", t);
        store.SetString(key, name, JoinRemapList(numbers, keyboardCount).c_str());
        store.SetString(subKey.c_str(), name, JoinRemapList(padNumbers, padCount).c_str());
    }
    long inverted[64];
    int invertedCount = 0;
    for (int a = 0; a < m_numAxes; ++a)
    {
        int count = 0;
        uint32 word = 0;
        for (int s = 0; GetAxisSource(a, s, &word); ++s)
        {
            if (word < uint32(kEmulatedX))
                numbers[count++] = long(word);
        }
        std::snprintf(name, sizeof(name), "A%d", a);
        store.SetString(subKey.c_str(), name, JoinRemapList(numbers, count).c_str());
        if (IsAxisInverted(a) && invertedCount < 64)
            inverted[invertedCount++] = a;
    }
    store.SetString(subKey.c_str(), "Inverted", JoinRemapList(inverted, invertedCount).c_str());
    return SaveSettingsStore() ? 0 : -1;
}
} // namespace kiv
