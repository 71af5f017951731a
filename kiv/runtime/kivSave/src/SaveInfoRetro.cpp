// The retro-save record operations of a save info and the shared scratch
// answer record of the save-state query.
#include "kivSave/SaveInfo.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/SymbolManager.h"
#include "kivSys/TraceLog.h"

#include <cstring>

namespace kiv
{
namespace
{
uint8* s_scratch = nullptr;
uint32 s_scratchBytes = 0;

uint32 ScratchTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivSave/SAVEINFO");
    return s_tag;
}
} // namespace

void SaveInfo::RetroSaveAddXP(int32 amount, int32 controlId)
{
    if (m_retro.experience != 0 && int32(m_retro.controlId) != controlId)
        KIV_ASSERT_MSG(false, "RetroSaveAddXP is getting multiple player controll IDs.  Something has gone wrong.");
    m_retro.experience += amount;
    m_retro.controlId = uint32(controlId);
}

bool SaveInfo::RetroSaveAddItem(uint32 key, int32 amount)
{
    const uint32 count = m_retro.itemCount <= RetroSaveData::kMaxItems ? m_retro.itemCount : RetroSaveData::kMaxItems;
    for (uint32 i = 0; i < count; ++i)
    {
        if (m_retro.items[i].key == key)
        {
            m_retro.items[i].amount += amount;
            return true;
        }
    }
    if (count >= RetroSaveData::kMaxItems)
    {
        // The record holds 16 kinds; a 17th waits for the next real save.
        TraceLogPrintf(SaveLog().GetIndex(), "RetroSaveAddItem: no room for item 0x%08X (%d)\n", key, amount);
        return false;
    }
    m_retro.items[count].key = key;
    m_retro.items[count].amount = amount;
    m_retro.itemCount = count + 1;
    return true;
}

RetroSaveData::Sticky* SaveInfo::RetroSaveAllocSticky()
{
    if (m_retro.stickyCount >= RetroSaveData::kMaxStickies)
    {
        KIV_ASSERT_MSG(false, "Too many RetroSave stickies!  Increase RETRO_SAVE_MAX_STICKIES.");
        return nullptr;
    }
    return &m_retro.stickies[m_retro.stickyCount++];
}

void SaveInfo::SetRetroStickySymbol(RetroSaveData::Sticky& sticky, uint16 symbol)
{
    SymbolManager* sm = SymbolManager::s_instance;
    if (symbol && sm)
        sm->AddRefSymbol(symbol);
    const uint16 old = sticky.GetSymbol();
    if (old && sm)
        sm->ReleaseSymbol(old);
    sticky.SetSymbol(symbol);
}

void SaveInfo::InitScratch()
{
    if (s_scratch)
        return;
    s_scratch = static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), kScratchInitialBytes, ScratchTag()));
    s_scratchBytes = s_scratch ? uint32(kScratchInitialBytes) : 0u;
}

void SaveInfo::FreeScratch()
{
    if (s_scratch)
        Alloc::GetDefaultAllocator()->Free(s_scratch);
    s_scratch = nullptr;
    s_scratchBytes = 0;
}

SaveInfo::ScratchRecord* SaveInfo::ReserveScratch(uint32 len)
{
    if (len > 0x7FFFFFFFu - sizeof(ScratchRecord))
        return nullptr;
    const uint32 need = len + uint32(sizeof(ScratchRecord));
    if (!s_scratch || need > s_scratchBytes)
    {
        // Replaced without copying: the record is valid until the next reservation only.
        FreeScratch();
        s_scratch = static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), need, ScratchTag()));
        s_scratchBytes = s_scratch ? need : 0u;
        if (!s_scratch)
            return nullptr;
    }
    ScratchRecord* r = reinterpret_cast<ScratchRecord*>(s_scratch);
    r->size = len;
    r->data = s_scratch + sizeof(ScratchRecord);
    r->unused[0] = r->unused[1] = 0;
    return r;
}

SaveInfo::ScratchRecord* SaveInfo::ReserveScratch(uint32 len, const void* source)
{
    ScratchRecord* r = ReserveScratch(len);
    if (r && source && len)
        std::memcpy(r->data, source, len);
    return r;
}
} // namespace kiv
