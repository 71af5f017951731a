#pragma once
// IntroManager: decides when the intros of loaded units become instances.
// Units queue their intros as they load; an intro stays pending until its
// object is loaded and, for radial intros, until the stream focus comes
// within its radius; then it is introduced within the frame's time budget.
// Units that go away take their pending intros with them. Main thread only.

#include "kivWorld/WorkBudget.h"

#include "kivObjects/InstanceManager.h"

#include "kivMath/Vector3.h"
#include "kivSys/HashMap.h"

struct Intro;
class Instance;

// The intro manager is the instance processing's world: a radial-intro
// instance that left its radius gives its intro back to the radial queue.
class IntroManager : public kiv::IInstanceWorld
{
public:
    typedef kiv::uint32 uint32;
    typedef kiv::int32 int32;
    typedef kiv::uint16 uint16;

    struct PendingIntro
    {
        const void* m_savedInfo;
        Intro* m_intro;
        uint32 m_objectID;
        uint16 m_unitID;
        kiv::uint8 m_introDep;
    };
    struct RadialIntro
    {
        float m_position[3];
        float m_radiusSquared;
        Intro* m_intro;
        uint32 m_objectID;
        uint16 m_unitID;
        kiv::uint8 m_introDep;
    };

    static IntroManager& Get();

    // The intro with that unique id in any loaded unit (null when none);
    // `unitId` (may be null) receives its unit's id.
    static Intro* FindIntro(uint32 uniqueId, int32* unitId);

    // Queues a plain intro of a loading unit (an intro already introduced,
    // settled or queued is not queued again; radial intros go to the radial
    // queue) and requests its object.
    void QueueIntro(Intro* intro, uint32 unitId);
    // Queues an intro for when the stream focus comes within its radius.
    void QueueRadialIntro(Intro* intro, uint32 unitId);
    // Drops the pending entry of `uniqueId` (its object reference goes too).
    void RemovePendingIntro(uint32 uniqueId);
    // Drops every pending and radial entry of a unit.
    void RemoveAllPendingIntros(uint32 unitId);
    // One frame's work: radial promotion, then introductions until the budget
    // is spent. True when the budget ran out before every entry was visited.
    bool Process(const kiv::WorkBudget& budget);
    // Whether the unit still has pending (not radial) intros.
    bool UnitIntrosPending(uint32 unitId) const;
    void OffsetRadialIntros(const kiv::Vector3& offset);

    void SetFocus(const kiv::Vector3& focus) { m_focus = focus; }
    // How a pending intro of a unit becomes an instance (the streaming side
    // installs the birth that records the unit); null: introduced without a unit.
    typedef Instance* (*IntroduceFunc)(Intro* intro, uint32 unitId);
    void SetIntroduceFunction(IntroduceFunc introduce) { m_introduce = introduce; }
    uint32 GetNumPending() const { return m_pending.size(); }
    uint32 GetNumRadial() const { return m_radial.size(); }
    // Drops every entry (shut-down).
    void Clear();

    // IInstanceWorld: the instance stood on the intro's place, or elsewhere
    // (then its place is kept as the intro's saved position).
    void OnRadialRemoval(Instance* instance, Intro* intro, kiv::int32 unitId) override;
    float GetFallOutHeight() const override { return m_fallOutHeight; }
    void SetFallOutHeight(float height) { m_fallOutHeight = height; }

private:
    IntroManager();
    void Release(const PendingIntro& entry);

    kiv::HashMap<uint32, PendingIntro> m_pending;
    kiv::HashMap<uint32, RadialIntro> m_radial;
    kiv::Vector3 m_focus;
    float m_fallOutHeight;
    IntroduceFunc m_introduce;
};
