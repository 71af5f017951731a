#include "kivLocale/DataPaths.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
char s_platformConfig[kMaxPlatformConfigChars + 1];
char s_dataRoot[kMaxDataRootChars + 1];

// snprintf with the all-or-nothing rule of the builders: -1 when it does not fit.
int FormatPath(char* out, uint32 capacity, const char* format, const char* a, const char* b, const char* c)
{
    if (!out || capacity == 0)
        return -1;
    const int n = std::snprintf(out, capacity, format, a ? a : "", b ? b : "", c ? c : "");
    if (n < 0 || uint32(n) >= capacity)
    {
        out[0] = '\0';
        return -1;
    }
    return n;
}

char* EndOrNull(char* out, int n)
{
    return n >= 0 ? out + n : nullptr;
}

int CountOrZero(int n)
{
    return n > 0 ? n : 0;
}
} // namespace

bool SetPlatformConfig(const char* name, bool archive)
{
    if (!name || std::strlen(name) > kMaxPlatformConfigChars)
        return false;
    char root[kMaxDataRootChars + 1];
    const int n = archive ? std::snprintf(root, sizeof(root), "%s\\", name)
                          : std::snprintf(root, sizeof(root), "GeneratedData\\GameAssets\\cooked_%s\\", name);
    if (n < 0 || uint32(n) >= sizeof(root))
        return false;
    std::memcpy(s_platformConfig, name, std::strlen(name) + 1);
    std::memcpy(s_dataRoot, root, uint32(n) + 1);
    return true;
}

const char* GetPlatformConfig()
{
    return s_platformConfig;
}

const char* GetDataRoot()
{
    return s_dataRoot;
}

char* MakeDRMPath(char* out, uint32 capacity, const char* name)
{
    return EndOrNull(out, FormatPath(out, capacity, "%s%s.drm%s", s_dataRoot, name, ""));
}

char* MakeStreamGroupPath(char* out, uint32 capacity, const char* name)
{
    return EndOrNull(out, FormatPath(out, capacity, "%sStreamGroups\\%s.drm%s", s_dataRoot, name, ""));
}

char* MakeStreamLayerPath(char* out, uint32 capacity, const char* layer, const char* part)
{
    char tail[256];
    if (FormatPath(tail, sizeof(tail), "%s_%s%s", layer, part, "") < 0)
    {
        if (out && capacity)
            out[0] = '\0';
        return nullptr;
    }
    return EndOrNull(out, FormatPath(out, capacity, "%sStreamLayers\\%s.drm%s", s_dataRoot, tail, ""));
}

int MakePadshockPath(char* out, uint32 capacity, const char* name)
{
    return CountOrZero(FormatPath(out, capacity, "%spadshock\\%s%s", s_dataRoot, name, ""));
}

int MakeMusicPath(char* out, uint32 capacity, const char* name)
{
    return CountOrZero(FormatPath(out, capacity, "%smusic\\%s\\%s", s_dataRoot, name, name));
}

int MakeImagePath(char* out, uint32 capacity, const char* name)
{
    return CountOrZero(FormatPath(out, capacity, "%simage\\%s.raw%s", s_dataRoot, name, ""));
}

char* CopyPathText(char* out, uint32 capacity, const char* text)
{
    if (!text)
        text = "";
    return EndOrNull(out, FormatPath(out, capacity, "%s%s%s", text, "", ""));
}
} // namespace kiv
