#pragma once
// kiv::MarkupManager: the world's side of the markup manager, as far as the
// streaming world uses it: the handle of its replicated object, the global
// markup bounding-box tree, and the live edit of a unit's markup2 items
// (the binary-object callback "Markup2Update"), which hands the item to the
// markup item registry (the markup system installs it; none: nothing happens).
// Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace kiv
{
class MarkupAABBCollision;
struct StreamUnit;

// A markup2 item of a unit's data: a name, a point count and the points.
struct Markup2Item
{
    const char* name;
    uint32 pointCount;
    const float* points;
};

class IMarkup2Items
{
public:
    virtual ~IMarkup2Items() {}
    virtual void RemoveItem(Markup2Item* item) = 0;
    virtual void AddItem(StreamUnit* unit, Markup2Item* item) = 0;
    // True when the item needs no new registration after its refresh in place.
    virtual bool RefreshItem(Markup2Item* item, const Vector3& unitTranslation) = 0;
};

class MarkupManager
{
public:
    // The replicated object's handle; 0 reports a performance warning first
    // and answers 0 (callers test the handle before asking).
    static uint32 GetNetHandle();
    static void SetNetHandle(uint32 handle);

    // The global tree: made, initialised with (boxes, pairs) and reset; its
    // destruction releases the pools and the object.
    static MarkupAABBCollision* CreateTree(uint32 maxBoxes, uint32 pairCount);
    static void DestroyTree();
    static MarkupAABBCollision* GetTree();

    static void SetItems(IMarkup2Items* items);
    // The item a running list edit is removing (null when none).
    static void SetDeletedItem(Markup2Item* item);

    // The live edit of one item: `kind` 2 of a resource of type 3 (unit data)
    // whose world data is `resource` (or lists it); the edited bytes are
    // [address, address + (bits + 7) / 8). Registered as "Markup2Update".
    static void OnMarkup2Update(uint32 kind, uint32 resourceType, const void* resource, const void* address,
                                uint32 bits, Markup2Item* item);
    static void RegisterCallbacks();
    static void UnregisterCallbacks();
};
} // namespace kiv
