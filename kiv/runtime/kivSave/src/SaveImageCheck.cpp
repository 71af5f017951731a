// The whole-image check of a persisted save area: every size, count and
// offset an image carries is checked against the area before any of it is
// used, so a damaged or foreign file is refused instead of parsed.
#include "kivSave/SaveInfo.h"

#include "kivSys/SymbolManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
bool CheckFail(char* reason, uint32 reasonBytes, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool CheckFail(char* reason, uint32 reasonBytes, const char* format, ...)
{
    if (reason && reasonBytes)
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(reason, reasonBytes, format, args);
        va_end(args);
    }
    return false;
}

uint32 CheckWord(const uint8* p, uint32 offset)
{
    uint32 v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

uint16 CheckHalf(const uint8* p, uint32 offset)
{
    uint16 v;
    std::memcpy(&v, p + offset, 2);
    return v;
}

bool HasTerminator(const char* text, uint32 capacity)
{
    return std::memchr(text, 0, capacity) != nullptr;
}

// The payload counts of the block kinds whose layout the engine owns; sizes
// are computed in 64 bits so no count wraps around the check.
bool CheckBlockPayload(const uint8* b, uint32 kind, uint32 size, char* reason, uint32 reasonBytes)
{
    switch (kind)
    {
    case SAVED_ID_LEVEL:
        if (size < 16 || 16ull + 16ull * CheckHalf(b, 12) > size)
            return CheckFail(reason, reasonBytes, "level block with %u entries in %u bytes", CheckHalf(b, 12), size);
        return true;
    case SAVED_ID_SMALL_INSTANCE:
    case SAVED_ID_INSTANCE:
    case SAVED_ID_INSTANCE_WITH_INTRO:
    {
        uint64 head = kind == SAVED_ID_SMALL_INSTANCE ? 20 : kind == SAVED_ID_INSTANCE ? 60 : 32;
        if (size < head)
            return CheckFail(reason, reasonBytes, "instance block of %u bytes", size);
        if (kind == SAVED_ID_INSTANCE_WITH_INTRO)
        {
            const uint16 hasPos = CheckHalf(b, 28), hasRot = CheckHalf(b, 30);
            if (hasPos > 1 || hasRot > 1)
                return CheckFail(reason, reasonBytes, "intro instance block with stored flags %u/%u", hasPos, hasRot);
            head += (hasPos ? 12 : 0) + (hasRot ? 12 : 0);
        }
        if (head + uint64(CheckWord(b, 8)) + uint64(CheckWord(b, 12)) > size)
            return CheckFail(reason, reasonBytes, "instance block data %u + %u beyond its %u bytes", CheckWord(b, 8),
                             CheckWord(b, 12), size);
        return true;
    }
    case SAVED_ID_INSTANCE_SPLINE:
        return size >= 20 ? true : CheckFail(reason, reasonBytes, "spline block of %u bytes", size);
    case SAVED_ID_GAME_SPECIFIC:
        if (size != GameSpecificBlock::kBytes)
            return CheckFail(reason, reasonBytes, "game-specific block of %u bytes", size);
        return true;
    case SAVED_ID_STICKY_BOOLS:
    case SAVED_ID_STICKY_INTS:
    case SAVED_ID_STICKY_FLOATS:
        if (size < 12 || 12ull + 24ull * CheckWord(b, 8) > size)
            return CheckFail(reason, reasonBytes, "sticky block with %u entries in %u bytes", CheckWord(b, 8), size);
        return true;
    case SAVED_ID_STREAMLAYERDATA:
    {
        if (size < SavedStreamLayerHead::kStatesOffset)
            return CheckFail(reason, reasonBytes, "stream-layer block of %u bytes", size);
        const uint32 queued = CheckWord(b, 8);
        const uint32 states = CheckWord(b, SavedStreamLayerHead::kStateCountOffset);
        if (queued > SavedStreamLayerHead::kMaxActions || states > SavedStreamLayerHead::kMaxStates ||
            uint64(SavedStreamLayerHead::kStatesOffset) + 60ull * states > size)
            return CheckFail(reason, reasonBytes, "stream-layer block with %u actions and %u states in %u bytes",
                             queued, states, size);
        return true;
    }
    case SAVED_ID_UNITLOADSTATE:
    {
        const uint32 n = CheckWord(b, 12);
        if (size < 16 || n > SavedUnitLoadStateBlock::kMaxEntries || 16ull + 136ull * n > size)
            return CheckFail(reason, reasonBytes, "unit load state with %u entries in %u bytes", n, size);
        const SavedUnitLoadStateBlock::Entry* e = reinterpret_cast<const SavedUnitLoadStateBlock*>(b)->Entries();
        for (uint32 i = 0; i < n; ++i)
            if (!HasTerminator(e[i].name, SavedUnitLoadStateBlock::kNameBytes))
                return CheckFail(reason, reasonBytes, "unit load state entry %u without a name end", i);
        return true;
    }
    case SAVED_ID_LIGHTDATA:
    {
        const int32 n = int32(CheckWord(b, 12));
        if (size < 16 || n < 0 || 16ull + 16ull * uint32(n) > size)
            return CheckFail(reason, reasonBytes, "light block with %d entries in %u bytes", n, size);
        return true;
    }
    default:
        return true;
    }
}

bool CheckRetroRecord(const RetroSaveData& r, char* reason, uint32 reasonBytes)
{
    if (r.itemCount > RetroSaveData::kMaxItems)
        return CheckFail(reason, reasonBytes, "retro save with %u items", r.itemCount);
    if (r.stickyCount > RetroSaveData::kMaxStickies)
        return CheckFail(reason, reasonBytes, "retro save with %u stickies", r.stickyCount);
    const SymbolManager* sm = SymbolManager::s_instance;
    for (uint32 i = 0; i < RetroSaveData::kMaxStickies; ++i)
    {
        const uint16 id = r.stickies[i].GetSymbol();
        if (id == 0)
            continue;
        if (!sm || id >= sm->GetElementCount() || sm->GetSymbolRefCount(id) == 0)
            return CheckFail(reason, reasonBytes, "retro sticky %u names unknown symbol %u", i, id);
    }
    return true;
}
} // namespace

bool SaveInfo::CheckImage(const void* image, uint32 size, char* reason, uint32 reasonBytes)
{
    if (reason && reasonBytes)
        reason[0] = 0;
    if (!image || size != kImageBytes)
        return CheckFail(reason, reasonBytes, "image of %u bytes (expected %u)", size, uint32(kImageBytes));
    const uint8* p = static_cast<const uint8*>(image);
    if (CheckWord(p, kGuardOffset) != kGuard)
        return CheckFail(reason, reasonBytes, "guard 0x%08X", CheckWord(p, kGuardOffset));
    if (CheckWord(p, kFirstDeletedOffset) != 0)
        return CheckFail(reason, reasonBytes, "pending deleted blocks");
    const uint32 used = CheckWord(p, kUsedBytesOffset);
    if (used > kBlockAreaBytes || (used & 3u))
        return CheckFail(reason, reasonBytes, "used bytes %u", used);

    const uint8* area = p + kBlockAreaOffset;
    uint32 at = 0;
    uint32 index = 0;
    while (at < used)
    {
        if (used - at < kMinSavedBlockBytes)
            return CheckFail(reason, reasonBytes, "block %u cut short", index);
        const uint8* b = area + at;
        const uint32 header = CheckWord(b, 0);
        const uint32 kind = header & 0xFFu;
        const uint32 blockSize = (header >> 8) * 4u;
        if (blockSize < kMinSavedBlockBytes || blockSize > used - at)
            return CheckFail(reason, reasonBytes, "block %u of %u bytes at %u (used %u)", index, blockSize, at, used);
        if (kind <= SAVED_ID_DELETED || kind >= SAVED_ID_MAX_IDS)
            return CheckFail(reason, reasonBytes, "block %u of unknown kind %u", index, kind);
        if (index == 0 && kind != SAVED_ID_GAME_SPECIFIC)
            return CheckFail(reason, reasonBytes, "first block of kind %u, not the game-specific block", kind);
        if (index != 0 && kind == SAVED_ID_GAME_SPECIFIC)
            return CheckFail(reason, reasonBytes, "a second game-specific block");
        if (!CheckBlockPayload(b, kind, blockSize, reason, reasonBytes))
            return false;
        if (kind == SAVED_ID_GAME_SPECIFIC && CheckHalf(b, GameSpecificBlock::kVersion) != GameSpecificBlock::kSaveVersion)
            return CheckFail(reason, reasonBytes, "save version %u (expected %u)",
                             CheckHalf(b, GameSpecificBlock::kVersion), uint32(GameSpecificBlock::kSaveVersion));
        at += blockSize;
        ++index;
    }
    if (index == 0)
        return CheckFail(reason, reasonBytes, "no game-specific block");
    const RetroSaveData* retro = reinterpret_cast<const RetroSaveData*>(p + offsetof(SaveInfo, m_retro));
    return CheckRetroRecord(*retro, reason, reasonBytes);
}
} // namespace kiv
