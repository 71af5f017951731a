#pragma once
// kiv::IFXServices: what the instance code's trigger handlers ask of the
// sound, dialogue, bark and camera code (which live above it), and the game's
// look-up of a trigger target by intro unique id. Those modules install their
// implementation; until then the default plays nothing, has no bark
// components, finds no targets and only counts what it was asked. Main
// thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

class Instance;

namespace kiv
{
// A sound event for the sound system.
struct SoundEvent
{
    uint32 m_objectId;
    uint32 m_soundId;
    Vector3 m_position;
    float m_value;
    uint32 m_flags;
};

class IFXServices
{
public:
    virtual ~IFXServices() {}

    // Sounds: played by the sound system, or through the instance's sound
    // component (which the services make when the instance has none).
    virtual bool PlaySound(const SoundEvent& event);
    virtual bool PlayOnSoundComponent(Instance* instance, const SoundEvent& event);
    // Voice lines (the dialogue code): false when not played.
    virtual bool PlayVoiceLine(Instance* instance, uint32 lineId, uint32 priority, bool& disabled);
    // The text of a voice line (null without one).
    virtual const char* GetLineText(Instance* instance, uint32 lineId);
    // Barks: false when the instance has no bark component.
    virtual bool HasBarkComponent(const Instance* instance);
    virtual bool PlayBark(Instance* instance, uint32 barkId);

    // Cameras.
    virtual void PushInstanceCamera(Instance* instance, float blendSeconds, uint32 priority, uint32 flags);
    virtual void PushCameraById(uint32 cameraId, float blendSeconds, uint32 priority);
    // Kinds 2..16: the camera code's effects, with the effect record.
    virtual void CameraEffect(uint32 kind, const void* record, Instance* instance);
    virtual void PlayersCameraEffect(const void* record);
    virtual void PlayerCameraBlend(uint32 player, float angle, float seconds, uint32 mode);
    virtual void SetCameraOverlay(bool on, uint32 a, uint32 b);

    // The game's target look-up for targeted lists (null: none).
    virtual Instance* LookupTarget(uint32 introUniqueId);

    uint32 GetCount() const { return m_calls; }

    // The services in use (never null); Set(null) installs the default.
    static IFXServices* Get();
    static void Set(IFXServices* services);

protected:
    uint32 m_calls = 0;
};
} // namespace kiv
