#include "zk8save/SaveManager.h"

#include "kivSave/SaveProgressData.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "platform/FileStore.h"
#include "platform/RawFile.h"

#include <cstdio>
#include <cstring>

SaveManager* SaveManager::s_ptr = nullptr;

SaveManager::SaveManager()
    : m_kinds(), m_pending(), m_status(kStatusReady), m_messageStatus(kMessageNone), m_profileLoaded()
{
    char base[kMaxPathLength - 16];
    if (platform::FileUserDataFolder("MIPO", base, sizeof(base)))
        std::snprintf(m_folder, sizeof(m_folder), "%s/saves", base);
    else
        std::snprintf(m_folder, sizeof(m_folder), "saves");
}

SaveManager::~SaveManager()
{
    ResetRequestRecord();
}

SaveManager* SaveManager::Create()
{
    KIV_ASSERT_MSG(!s_ptr, "0 == s_ptr");
    if (!s_ptr)
    {
        s_ptr = KIV_NEW(SaveManager, kiv::kMemTagMisc);
        kiv::ISaveGameStore::Set(s_ptr);
    }
    return s_ptr;
}

void SaveManager::Destroy()
{
    SaveManager* p = s_ptr;
    s_ptr = nullptr;
    if (kiv::ISaveGameStore::Get() == p)
        kiv::ISaveGameStore::Set(nullptr);
    KIV_DELETE(p);
}

void SaveManager::SetSaveFolder(const char* path)
{
    std::snprintf(m_folder, sizeof(m_folder), "%s", path ? path : "");
}

bool SaveManager::IsValidName(const char* name)
{
    if (!name || !*name || name[0] == '.')
        return false;
    size_t len = 0;
    for (const char* p = name; *p; ++p, ++len)
    {
        const char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok || len >= kMaxNameLength)
            return false;
    }
    return true;
}

bool SaveManager::MakePath(const char* area, const char* name, char* out) const
{
    if (!IsValidName(area) || (name && !IsValidName(name)))
    {
        kiv::DebugPrintf("[Save/Load] refused file name \"%.80s\" in area \"%.80s\"", name ? name : "",
                         area ? area : "");
        return false;
    }
    const int n = name ? std::snprintf(out, kMaxPathLength, "%s/%s/%s", m_folder, area, name)
                       : std::snprintf(out, kMaxPathLength, "%s/%s", m_folder, area);
    return n > 0 && n < int(kMaxPathLength);
}

bool SaveManager::WriteFile(const char* area, const char* name, const void* data, kiv::uint32 size)
{
    char folder[kMaxPathLength];
    char path[kMaxPathLength];
    if (!MakePath(area, nullptr, folder) || !MakePath(area, name, path))
        return false;
    if (!platform::FileMakeFolders(folder) || !platform::FileReplaceAtomically(path, data, size))
    {
        kiv::DebugPrintf("[Save/Load] could not write %s", path);
        return false;
    }
    return true;
}

kiv::uint8* SaveManager::ReadFile(const char* area, const char* name, kiv::uint32* size)
{
    *size = 0;
    char path[kMaxPathLength];
    if (!MakePath(area, name, path))
        return nullptr;
    platform::RawFileHandle f = platform::RawFileOpenRead(path);
    if (f == platform::kInvalidRawFile)
        return nullptr;
    const kiv::int64 length = platform::RawFileGetSize(f);
    kiv::uint8* data = nullptr;
    if (length < 0 || length > kMaxFileBytes)
    {
        kiv::DebugPrintf("[Save/Load] %s: size %lld refused", path, (long long)length);
    }
    else
    {
        data = static_cast<kiv::uint8*>(
            KIV_ALLOC(kiv::Alloc::GetDefaultAllocator(), kiv::uint32(length) ? kiv::uint32(length) : 1u,
                      kiv::kMemTagMisc));
        if (data && platform::RawFileRead(f, data, kiv::uint32(length)) != kiv::int32(length))
        {
            kiv::DebugPrintf("[Save/Load] could not read %s", path);
            kiv::Alloc::GetDefaultAllocator()->Free(data);
            data = nullptr;
        }
    }
    platform::RawFileClose(f);
    if (data)
        *size = kiv::uint32(length);
    return data;
}

bool SaveManager::DeleteFile(const char* area, const char* name)
{
    char path[kMaxPathLength];
    return MakePath(area, name, path) && platform::FileDelete(path);
}

kiv::uint32 SaveManager::ListFiles(const char* area, void (*visit)(const char* name, void* context), void* context)
{
    char folder[kMaxPathLength];
    if (!MakePath(area, nullptr, folder))
        return 0;
    const kiv::int32 n = platform::FileListFolder(folder, visit, context);
    return n < 0 ? 0u : kiv::uint32(n);
}

kiv::uint64 SaveManager::GetFreeBytes(const char* area)
{
    char folder[kMaxPathLength];
    if (!MakePath(area, nullptr, folder))
        return 0;
    platform::FileMakeFolders(folder);
    return platform::FileFreeBytes(folder);
}

namespace
{
bool FormSaveName(const SaveManager& manager, kiv::uint32 slot, char* out, size_t capacity)
{
    if (slot < 1 || slot > 3)
    {
        kiv::DebugPrintf("[Save/Load] no save slot %u", slot);
        return false;
    }
    if (manager.IsKindRegistered(SaveManager::kKindGame))
        return manager.FormFileName(SaveManager::kKindGame, slot, out, kiv::uint32(capacity));
    std::snprintf(out, capacity, "save%u.dat", slot);
    return true;
}

const char* ProfileName(const SaveManager& manager, char* out, size_t capacity)
{
    if (!manager.FormFileName(SaveManager::kKindProfile, 0, out, kiv::uint32(capacity)))
        std::snprintf(out, capacity, "profile.dat");
    return out;
}
} // namespace

bool SaveManager::WriteGameSave(kiv::uint32 slot, const void* image, kiv::uint32 imageBytes,
                                const kiv::SaveProgressData& progress)
{
    char name[64];
    if (!FormSaveName(*this, slot, name, sizeof(name)) || !image || imageBytes > kMaxFileBytes - sizeof(progress))
        return false;
    const kiv::uint32 total = imageBytes + kiv::uint32(sizeof(progress));
    kiv::uint8* file =
        static_cast<kiv::uint8*>(KIV_ALLOC(kiv::Alloc::GetDefaultAllocator(), total, kiv::kMemTagMisc));
    if (!file)
        return false;
    std::memcpy(file, image, imageBytes);
    std::memcpy(file + imageBytes, &progress, sizeof(progress));
    const bool ok = WriteFile(GameArea(), name, file, total);
    kiv::Alloc::GetDefaultAllocator()->Free(file);
    return ok;
}

bool SaveManager::ReadGameSave(kiv::uint32 slot, void* image, kiv::uint32 imageBytes, kiv::SaveProgressData* progress)
{
    char name[64];
    if (!FormSaveName(*this, slot, name, sizeof(name)) || !image)
        return false;
    kiv::uint32 size = 0;
    kiv::uint8* file = ReadFile(GameArea(), name, &size);
    if (!file)
        return false;
    const bool ok = size == imageBytes + sizeof(kiv::SaveProgressData);
    if (ok)
    {
        std::memcpy(image, file, imageBytes);
        if (progress)
            std::memcpy(progress, file + imageBytes, sizeof(*progress));
    }
    else
        kiv::DebugPrintf("[Save/Load] %s: size %u refused", name, size);
    kiv::Alloc::GetDefaultAllocator()->Free(file);
    return ok;
}

bool SaveManager::WriteProfile(const void* data, kiv::uint32 bytes)
{
    char name[64];
    return data && WriteFile(GameArea(), ProfileName(*this, name, sizeof(name)), data, bytes);
}

bool SaveManager::ReadProfile(void* data, kiv::uint32 bytes)
{
    kiv::uint32 size = 0;
    char name[64];
    kiv::uint8* file = data ? ReadFile(GameArea(), ProfileName(*this, name, sizeof(name)), &size) : nullptr;
    if (!file)
        return false;
    const bool ok = size == bytes;
    if (ok)
        std::memcpy(data, file, bytes);
    else
        kiv::DebugPrintf("[Save/Load] %s: size %u refused", name, size);
    kiv::Alloc::GetDefaultAllocator()->Free(file);
    return ok;
}
