#pragma once
// kiv::ObjectComponent: every instance's holder of its object family's
// functions, its object flags and its component data table (the design data
// of each component kind the object names). Lives in "ObjectComponentArray".
// Saves its flag word (4 bytes).

#include "kivObjects/ISavableComponent.h"
#include "kivObjects/ObjectFamily.h"

class Instance;

namespace kiv
{
// One design-data pointer per component kind (slot order of
// ComponentObjectSys), then the object's component list count.
struct ComponentDataTable
{
    enum
    {
        kNumSlots = 49
    };
    const void* m_data[kNumSlots];
    uint32 m_count;
};

class ObjectComponent : public ISavableComponent
{
public:
    // Object component flag bits.
    enum Flag : uint32
    {
        kInitialised = 1u << 0,
        kKilledClear = 1u << 2, // cleared by a kill
        kBeingReleased = 1u << 4,
        kMiniInstance = 1u << 5,
        kKilled = 1u << 6,
        kFlag8 = 1u << 8,
        kLinkFlag = 1u << 9,
        kKeepSavedPosition = 1u << 10,
        kFlag11 = 1u << 11,
        kInitCalled = 1u << 12,
        kFlag13 = 1u << 13,
        kSuspended = 1u << 14,
        kFlag15 = 1u << 15,
    };

    ObjectComponent();
    ~ObjectComponent() override {}

    bool Save(SaveWriter& writer) override;
    bool Restore(SaveReader& reader) override;

    // Copies the family of the instance's family record (0 without a tagged
    // record) when that family is registered; the id is stored either way.
    void InstallFamily();
    void InstallFamilyById(uint32 family);
    // Runs the object manager's pre-init hook, the family init function (or
    // logs its absence), the post-init hook; sets flags 9, 11 and 12.
    bool Init();
    // Runs the family uninit function and the uninit hook.
    bool Uninit();
    // Clears flag 9 unless the object data keep it.
    void ClearLinkFlag();
    bool QueryInitFunctionCalled() const { return (m_flags & kInitCalled) != 0; }

    Instance* m_instance;
    ObjectFamily m_family;
    uint32 m_familyId;
    uint32 m_flags;
    ComponentDataTable m_componentData;
};
} // namespace kiv
