#include "kivWorld/MarkupManager.h"

#include "kivWorld/MarkupAABBCollision.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/unit/LevelData.h"

#include "kivResource/BinaryObject.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
uint32 s_netHandle = 0;
MarkupAABBCollision* s_tree = nullptr;
IMarkup2Items* s_items = nullptr;
Markup2Item* s_deletedItem = nullptr;

enum : uint32
{
    kEditPostModify = 2,
    kResourceUnitData = 3,
};

void Markup2UpdateCallback(const char*, uint32 changeType, uint32 argument, const void*, uint32, void* changedData,
                           uint32, uint32 changedBitSize, void* item, uint32)
{
    // The edit message carries the resource type as its argument; the edited
    // item is the markup2 item, whose unit is the one whose data holds it.
    MarkupManager::OnMarkup2Update(changeType, argument, nullptr, changedData, changedBitSize,
                                   static_cast<Markup2Item*>(item));
}

BinaryObjectCallback& Markup2Callback()
{
    static BinaryObjectCallback s_callback = {"Markup2Update", &Markup2UpdateCallback, nullptr};
    return s_callback;
}
bool s_registered = false;
} // namespace

uint32 MarkupManager::GetNetHandle()
{
    KIV_ASSERT_MSG(s_netHandle != 0, "performance warning: trying to get a NetZ ref without a valid handle?");
    return s_netHandle;
}

void MarkupManager::SetNetHandle(uint32 handle)
{
    s_netHandle = handle;
}

MarkupAABBCollision* MarkupManager::CreateTree(uint32 maxBoxes, uint32 pairCount)
{
    DestroyTree();
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/MarkupManager");
    s_tree = KIV_NEW(MarkupAABBCollision, s_tag);
    if (s_tree && !s_tree->Init(maxBoxes, pairCount))
    {
        KIV_DELETE(s_tree);
        s_tree = nullptr;
    }
    if (s_tree)
        s_tree->Reset();
    return s_tree;
}

void MarkupManager::DestroyTree()
{
    if (!s_tree)
        return;
    s_tree->ReleasePools();
    KIV_DELETE(s_tree);
    s_tree = nullptr;
}

MarkupAABBCollision* MarkupManager::GetTree()
{
    return s_tree;
}

void MarkupManager::SetItems(IMarkup2Items* items)
{
    s_items = items;
}

void MarkupManager::SetDeletedItem(Markup2Item* item)
{
    s_deletedItem = item;
}

void MarkupManager::OnMarkup2Update(uint32 kind, uint32 resourceType, const void* resource, const void* address,
                                    uint32 bits, Markup2Item* item)
{
    if (kind != kEditPostModify || resourceType != kResourceUnitData)
        return;
    StreamUnit* unit = resource ? StreamUnit::FindByWorldData(resource) : nullptr;
    if (!unit)
        unit = StreamUnit::FindOwnerOfRecord(item);
    if (!unit || !item || item == s_deletedItem || !s_items)
        return;
    const uint8* lo = static_cast<const uint8*>(address);
    const uint8* hi = lo + (uint64(bits) + 7) / 8;
    const uint8* countLo = reinterpret_cast<const uint8*>(&item->pointCount);
    const uint8* countHi = countLo + sizeof(item->pointCount);
    if (lo < countHi && countLo < hi)
    {
        s_items->RemoveItem(item);
        s_items->AddItem(unit, item);
        return;
    }
    if (s_items->RefreshItem(item, unit->GetTranslation()))
        return;
    s_items->RemoveItem(item);
    if (item->name && item->pointCount)
        s_items->AddItem(unit, item);
}

void MarkupManager::RegisterCallbacks()
{
    if (s_registered)
        return;
    BinaryObjectCallbacks::Get().Register(&Markup2Callback());
    s_registered = true;
}

void MarkupManager::UnregisterCallbacks()
{
    if (!s_registered)
        return;
    BinaryObjectCallbacks::Get().Remove(&Markup2Callback());
    s_registered = false;
}
} // namespace kiv
