// The save manager's requests: registered kinds of save file, the request
// status and the file work the next Update does.
#include "zk8save/SaveManager.h"

#include "kivSave/SaveInfo.h"
#include "kivSave/SaveProgressData.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "platform/FileStore.h"

#include <cstdio>
#include <cstring>

namespace
{
const char* const kSaveStatusNames[] = {"Unknown", "Unready", "Ready",   "CheckingData",     "Saving",
                                        "Loading", "LoadRestoreWait", "MessageWait", "Done", "Failure",
                                        "ReturnToMainMenu", "kSaveStatusDeleting"};
const char* const kSaveKindNames[] = {"Game", "Screenshot", "Profile"};

enum PendingOp
{
    kOpNone = 0,
    kOpSave = 1,
    kOpLoad = 2,
    kOpDelete = 3,
};

// A name base may hold at most one integer conversion ("%d", "%02d", "%03d",
// "%i") and no other '%' than that: it is used as a format.
bool IsSafeNameBase(const char* base)
{
    int conversions = 0;
    for (const char* p = base; *p; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p != 'd' && *p != 'i')
            return false;
        ++conversions;
    }
    return conversions <= 1;
}

struct NewestScan
{
    const SaveManager* manager;
    char name[64];
};
} // namespace

const char* SaveManager::GetStatusName(kiv::int32 status)
{
    return status >= 0 && status <= kStatusDeleting ? kSaveStatusNames[status] : "ERROR";
}

const char* SaveManager::GetKindName(kiv::int32 kind)
{
    return kind >= 0 && kind < kNumKinds ? kSaveKindNames[kind] : "ERROR";
}

void SaveManager::RegisterSaveFileType(kiv::int32 kind, const char* nameBase, const char* extension,
                                       kiv::uint32 files, kiv::uint32 bufferBytes, bool kindFlag)
{
    if (kind < 0 || kind >= kNumKinds || !nameBase || !extension || !IsSafeNameBase(nameBase) ||
        std::strlen(nameBase) >= sizeof(m_kinds[0].nameBase) || std::strlen(extension) >= sizeof(m_kinds[0].extension))
    {
        KIV_ASSERTF(false, "[Save/Load] save file kind %d refused", kind);
        return;
    }
    KindInfo& info = m_kinds[kind];
    if (info.buffer)
        kiv::Alloc::GetDefaultAllocator()->Free(info.buffer);
    const KindHooks hooks = info.hooks;
    info = KindInfo();
    info.hooks = hooks;
    std::snprintf(info.nameBase, sizeof(info.nameBase), "%s", nameBase);
    std::snprintf(info.extension, sizeof(info.extension), "%s", extension);
    info.files = files;
    info.bufferBytes = bufferBytes;
    info.flag = kindFlag;
    info.registered = true;
}

bool SaveManager::IsKindRegistered(kiv::int32 kind) const
{
    return kind >= 0 && kind < kNumKinds && m_kinds[kind].registered;
}

bool SaveManager::FormFileName(kiv::int32 kind, kiv::uint32 index, char* out, kiv::uint32 capacity) const
{
    if (!IsKindRegistered(kind) || index >= m_kinds[kind].files)
        return false;
    char base[48];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(base, sizeof(base), m_kinds[kind].nameBase, int(index));
#pragma GCC diagnostic pop
    const int n = std::snprintf(out, capacity, "%s%s", base, m_kinds[kind].extension);
    return n > 0 && kiv::uint32(n) < capacity;
}

void SaveManager::SetKindHooks(kiv::int32 kind, const KindHooks& hooks)
{
    if (kind >= 0 && kind < kNumKinds)
        m_kinds[kind].hooks = hooks;
}

kiv::uint8* SaveManager::GetRequestBuffer(kiv::int32 kind, kiv::uint32* size)
{
    *size = 0;
    if (!IsKindRegistered(kind) || m_kinds[kind].bufferBytes == 0)
        return nullptr;
    KindInfo& info = m_kinds[kind];
    if (!info.buffer)
    {
        info.buffer = static_cast<kiv::uint8*>(
            KIV_ALLOC(kiv::Alloc::GetDefaultAllocator(), info.bufferBytes, kiv::kMemTagMisc));
        if (!info.buffer)
            return nullptr;
        std::memset(info.buffer, 0, info.bufferBytes);
        info.bufferUsed = 0;
    }
    *size = info.bufferBytes;
    return info.buffer;
}

void SaveManager::SetRequestBufferUsed(kiv::int32 kind, kiv::uint32 used)
{
    if (IsKindRegistered(kind))
        m_kinds[kind].bufferUsed = used <= m_kinds[kind].bufferBytes ? used : m_kinds[kind].bufferBytes;
}

void SaveManager::ResetRequestRecord()
{
    for (KindInfo& info : m_kinds)
    {
        if (info.buffer)
            kiv::Alloc::GetDefaultAllocator()->Free(info.buffer);
        info.buffer = nullptr;
        info.bufferUsed = 0;
    }
}

void SaveManager::ClearProfileLoadedFlags()
{
    m_profileLoaded[0] = false;
    m_profileLoaded[1] = false;
}

void SaveManager::SaveGame(kiv::uint32 index, kiv::int32 kind, bool autosave, bool createNew)
{
    KIV_UNUSED(autosave);
    KIV_UNUSED(createNew);
    m_pending = PendingRequest{kOpSave, kind, index};
    m_status = kStatusSaving;
}

void SaveManager::LoadGame(kiv::uint32 index, kiv::int32 kind)
{
    m_pending = PendingRequest{kOpLoad, kind, index};
    m_status = kStatusLoading;
}

void SaveManager::DeleteGame(kiv::uint32 index, kiv::int32 kind)
{
    m_pending = PendingRequest{kOpDelete, kind, index};
    m_status = kStatusDeleting;
}

bool SaveManager::HasSaveFile(kiv::uint32 index) const
{
    char name[64];
    char path[kMaxPathLength];
    kiv::uint64 time = 0;
    return FormFileName(kKindGame, index, name, sizeof(name)) && MakePath(GameArea(), name, path) &&
           platform::FileModifiedTime(path, &time);
}

bool SaveManager::HasProfile() const
{
    char name[64];
    char path[kMaxPathLength];
    kiv::uint64 time = 0;
    return FormFileName(kKindProfile, 0, name, sizeof(name)) && MakePath(GameArea(), name, path) &&
           platform::FileModifiedTime(path, &time);
}

kiv::int32 SaveManager::GetNewestFile() const
{
    if (!IsKindRegistered(kKindGame))
        return -1;
    kiv::int32 newest = -1;
    kiv::uint64 newestTime = 0;
    for (kiv::uint32 i = 0; i < m_kinds[kKindGame].files; ++i)
    {
        char name[64];
        char path[kMaxPathLength];
        kiv::uint64 time = 0;
        if (FormFileName(kKindGame, i, name, sizeof(name)) && MakePath(GameArea(), name, path) &&
            platform::FileModifiedTime(path, &time) && (newest < 0 || time > newestTime))
        {
            newest = kiv::int32(i);
            newestTime = time;
        }
    }
    return newest;
}

bool SaveManager::WriteKindFile(kiv::int32 kind, kiv::uint32 index)
{
    char name[64];
    if (!FormFileName(kind, index, name, sizeof(name)))
    {
        kiv::DebugPrintf("[Save/Load] no %s file %u\n", GetKindName(kind), index);
        return false;
    }
    const KindHooks& hooks = m_kinds[kind].hooks;
    if (hooks.save)
        return hooks.save(index);
    kiv::uint32 capacity = 0;
    const kiv::uint8* buffer = GetRequestBuffer(kind, &capacity);
    const kiv::uint32 used = m_kinds[kind].bufferUsed;
    return WriteFile(GameArea(), name, buffer ? buffer : reinterpret_cast<const kiv::uint8*>(""), buffer ? used : 0);
}

bool SaveManager::ReadSaveInfo(kiv::uint32 slot, kiv::SaveProgressData* progress)
{
    char name[64];
    if (slot < 1 || slot > 3 || !FormFileName(kKindGame, slot, name, sizeof(name)))
        return false;
    kiv::uint32 size = 0;
    kiv::uint8* data = ReadFile(GameArea(), name, &size);
    if (!data)
        return false;
    // A save file holds the image and then the summary; a file made by the
    // request buffer alone (no save area) has no summary and nothing to give.
    const bool ok = size == kiv::SaveInfo::kImageBytes + sizeof(kiv::SaveProgressData) || size == 0;
    if (ok && progress && size != 0)
        std::memcpy(progress, data + kiv::SaveInfo::kImageBytes, sizeof(*progress));
    if (!ok)
        kiv::DebugPrintf("[Save/Load] %s: size %u is no save file\n", name, size);
    kiv::Alloc::GetDefaultAllocator()->Free(data);
    return ok;
}

bool SaveManager::ReadKindFile(kiv::int32 kind, kiv::uint32 index)
{
    if (kind >= 0 && kind < kNumKinds && m_kinds[kind].hooks.load)
        return m_kinds[kind].hooks.load(index);
    if (kind == kKindGame && index > 4 && index <= 7)
        return ReadSaveInfo(index - 4, nullptr);
    char name[64];
    if (!FormFileName(kind, index, name, sizeof(name)))
    {
        kiv::DebugPrintf("[Save/Load] no %s file %u\n", GetKindName(kind), index);
        return false;
    }
    kiv::uint32 size = 0;
    kiv::uint8* data = ReadFile(GameArea(), name, &size);
    if (!data)
        return false;
    bool ok;
    {
        kiv::uint32 capacity = 0;
        kiv::uint8* buffer = GetRequestBuffer(kind, &capacity);
        ok = size <= capacity && (buffer || size == 0);
        if (ok && size > 0)
            std::memcpy(buffer, data, size);
        if (ok)
            m_kinds[kind].bufferUsed = size;
        else
            kiv::DebugPrintf("[Save/Load] %s: size %u refused\n", name, size);
    }
    kiv::Alloc::GetDefaultAllocator()->Free(data);
    return ok;
}

bool SaveManager::RunPending()
{
    const PendingRequest request = m_pending;
    m_pending = PendingRequest();
    switch (request.op)
    {
    case kOpSave:
        return WriteKindFile(request.kind, request.index);
    case kOpLoad:
    {
        const bool ok = ReadKindFile(request.kind, request.index);
        if (ok && request.kind == kKindProfile)
        {
            m_profileLoaded[0] = true;
            m_profileLoaded[1] = true;
        }
        return ok;
    }
    case kOpDelete:
    {
        char name[64];
        return FormFileName(request.kind, request.index, name, sizeof(name)) && DeleteFile(GameArea(), name);
    }
    default:
        return true;
    }
}

void SaveManager::Update()
{
    if (m_pending.op == kOpNone)
        return;
    const kiv::int32 op = m_pending.op;
    const kiv::int32 kind = m_pending.kind;
    const kiv::uint32 index = m_pending.index;
    const bool ok = RunPending();
    if (!ok)
        kiv::DebugPrintf("[Save/Load] %s of %s file %u failed\n", op == kOpSave ? "save" : op == kOpLoad ? "load" : "delete",
                         GetKindName(kind), index);
    m_status = ok ? kStatusReady : kStatusFailure;
}
