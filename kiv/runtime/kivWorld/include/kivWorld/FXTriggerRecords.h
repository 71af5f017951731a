#pragma once
// Effect-id trigger lists of objects and animations: variable-length records
// that say which vocal to play, which particle effect to start, which data
// trigger to run (motion blur, action-graph events, light groups, named
// values, sounds, sound groups) or which camera effect to run when an effect
// id fires on an instance.
//
// Record layout (little endian): u16 header (bits 0-1 kind: 0 vocal, 1
// particle effect, 2 data trigger, 3 camera effect; bit 2 disabled; bits 4-9
// variant, 0 = every variant; bits 12-15 the count n of 4-byte payload
// words), s16 key, u8 effect id, u8 (unused), u8 data-trigger parameter, u8
// (unused), then 4 n bytes of payload. A header of 0xFFFF ends the list.
//
// The world module runs the light-group changes itself; everything else a
// record asks for goes to the installed IFXTriggerHandler (the effect, sound,
// camera, render and action-graph sides; without one it is dropped). Main
// thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

class Instance;

namespace kiv
{
// An action-graph event value of a data trigger (type 4).
struct FXEventValue
{
    enum Type : uint16
    {
        kBool = 0,
        kByte = 1,
        kShort = 2,
        kFloat = 3,
        kVector = 4,
        kString = 5,
    };
    uint16 type;
    int32 integer;       // bool, byte, s16
    float number;        // float
    Vector3 vector;      // vector
    const char* text;    // string (the record's own)
};

// A trigger authored on an animation: `packed` holds the kind (low byte: 0
// vocal, 1 effect or cue, 2 data trigger, 3 camera effect), a collide-material
// filter (second byte, 0 = any) and an extra byte (third byte).
struct FXAnimationTrigger
{
    uint32 packed;
    const void* payload;
    float value;
    uint8 byte;
};

// The effect-start parameters of one fired record.
struct FXTriggerContext
{
    enum : uint32
    {
        kPositionGiven = 0x8,
    };
    Vector3 position;
    uint32 flags = 0;
};

class IFXTriggerHandler
{
public:
    virtual ~IFXTriggerHandler() {}
    // The instance's own list (its effect component's), or null.
    virtual const void* GetInstanceList(Instance* instance)
    {
        (void)instance;
        return nullptr;
    }
    // The name of an effect id in "enumfxid" (for the trace), or null.
    virtual const char* GetEffectIdName(uint32 fxId)
    {
        (void)fxId;
        return nullptr;
    }
    // Kinds 0, 1 and 3 with their payloads.
    virtual void PlayVocal(Instance* instance, const void* payload, uint32 payloadBytes, const FXTriggerContext& context)
    {
        (void)instance, (void)payload, (void)payloadBytes, (void)context;
    }
    virtual void StartEffect(Instance* instance, const void* payload, uint32 payloadBytes,
                             const FXTriggerContext& context, void* data)
    {
        (void)instance, (void)payload, (void)payloadBytes, (void)context, (void)data;
    }
    virtual void CameraEffect(Instance* instance, const void* payload, uint32 payloadBytes)
    {
        (void)instance, (void)payload, (void)payloadBytes;
    }
    // The material of the instance's collide component (-1: unknown, which no
    // material filter of an animation trigger matches).
    virtual int32 GetCollideMaterial(Instance* instance)
    {
        (void)instance;
        return -1;
    }
    // Animation-authored triggers: a vocal with the trigger's extra byte, value
    // and byte; a cue played by name on the instance's cue component; an intro
    // script started by id; a value handed to the instance's script object; a
    // particle effect (`effectParameter` 0xFF: none).
    virtual void PlayAnimationVocal(Instance* instance, const void* payload, uint8 extra, float value, uint8 byte)
    {
        (void)instance, (void)payload, (void)extra, (void)value, (void)byte;
    }
    virtual void PlayCue(Instance* instance, const char* name, float value, int16 flag)
    {
        (void)instance, (void)name, (void)value, (void)flag;
    }
    virtual void StartIntroScript(Instance* instance, int32 scriptId)
    {
        (void)instance, (void)scriptId;
    }
    virtual void HandToScript(Instance* instance, int16 value)
    {
        (void)instance, (void)value;
    }
    virtual void StartAnimationEffect(Instance* instance, const void* payload, uint8 effectParameter)
    {
        (void)instance, (void)payload, (void)effectParameter;
    }
    // Data triggers. Motion blur: `mode` 0 off, 1 `amount` (0-1), 2 the object's default.
    enum MotionBlur
    {
        kMotionBlurOff = 0,
        kMotionBlurAmount = 1,
        kMotionBlurDefault = 2,
    };
    virtual void SetMotionBlur(Instance* instance, MotionBlur mode, float amount)
    {
        (void)instance, (void)mode, (void)amount;
    }
    virtual void SendEvent(Instance* instance, bool broadcast, const char* name, const FXEventValue& value)
    {
        (void)instance, (void)broadcast, (void)name, (void)value;
    }
    // `reference` points at the record's two named-value words; `type` 0
    // bool, 1 int, 2 float, 3 vector; `value` the record's value words.
    virtual void SetNamedValue(Instance* instance, const void* reference, uint32 type, const void* value)
    {
        (void)instance, (void)reference, (void)type, (void)value;
    }
    // Command 1 starts sound `index` of the instance's sound component, 0
    // stops it with `stopArgument`.
    virtual void Sound(Instance* instance, uint8 which, int8 index, uint8 command, int8 stopArgument)
    {
        (void)instance, (void)which, (void)index, (void)command, (void)stopArgument;
    }
    // Ramps a sound group's pitch (or volume) to `value` over `seconds`.
    virtual void RampSoundGroup(Instance* instance, bool pitch, int32 group, float value, float seconds)
    {
        (void)instance, (void)pitch, (void)group, (void)value, (void)seconds;
    }
};

namespace FXTriggers
{
enum : uint16
{
    kListEnd = 0xFFFF,
    kNoEffectId = 19, // an effect id that never fires anything
};
enum RecordKind : uint32
{
    kKindVocal = 0,
    kKindEffect = 1,
    kKindData = 2,
    kKindCamera = 3,
};

void SetHandler(IFXTriggerHandler* handler);
IFXTriggerHandler* GetHandler();

// Fires every enabled record of `list` (the instance's own list when null)
// whose effect id is `fxId` and whose variant is 0 or `variant`, with the
// position in the context when one is given. Effect id 19 fires nothing.
void TriggerFX(Instance* instance, void* data, uint32 fxId, uint32 variant, const Vector3* position,
               const void* list);
// Fires the enabled records with a matching variant, effect id (`fxId` 0:
// any) and key in [keyBegin, keyEnd). True only when nothing fired and no
// record has a key at or after `keyEnd`.
bool TriggerKeyRange(Instance* instance, void* data, const void* list, uint32 variant, uint32 fxId, int32 keyBegin,
                     int32 keyEnd);
// Fires the records of that effect id, any variant, at `position`.
void TriggerAtPosition(const void* list, Instance* instance, uint32 fxId, const Vector3& position);
// The dispatch by kind.
void FireRecord(const void* record, const FXTriggerContext& context, void* data, uint32 kind, uint32 variant,
                Instance* instance);
// Kind 2: the payload's type (first s16) picks the command.
void RunDataTrigger(Instance* instance, void* data, const void* payload, uint8 parameter);
// An animation's trigger (only event type 4 does anything), filtered by the
// material of the instance's collide component.
void TriggerFromAnimation(uint32 eventType, Instance* instance, const FXAnimationTrigger& trigger);
} // namespace FXTriggers
} // namespace kiv
