#pragma once
// The object record and its design data as the component object system reads
// them. The record is the object section's bytes (kivResource fills the
// fields it owns); the design data are the tool-made block the record's first
// word points to. Both layouts are this subsystem's; the content writer
// (tools/contentwriter ObjectWriter) writes them. 32-bit pointers.

#include "kivSys/Types.h"

#include <cstring>

namespace kiv
{
struct Object;

namespace objdata
{
static_assert(sizeof(void*) == 4, "object records hold 32-bit pointers");

// Byte offsets within the object record.
enum RecordField : uint32
{
    kRecDesignData = 0,     // pointer to the design data (objectVUVData)
    kRecFamily = 8,         // pointer to the family record, or null
    kRecAnimController = 12, // old-style animation controller, null until made
    kRecModelCount = 46,    // u16
    kRecAnimCount = 48,     // u16
    kRecModelTable = 52,    // pointer to one model pointer per model
    kRecAnimList = 56,      // pointer, null without animations
    kRecTransformParam0 = 60, // two i32 copied into each instance's transform
    kRecTransformParam1 = 64,
    kRecName = 76,          // the object list's name, set by the object manager
    kRecObjectId = 102,     // u16
    kRecBytes = 104,
};

// Byte offsets within the design data.
enum DesignField : uint32
{
    kFlags1 = 0,          // u32 first flag word
    kFlags2 = 4,          // u32 second flag word
    kObjectModelScale = 36, // f32, used when byte 6 bit 0 is set
    kRadius = 44,         // f32 per-object distance of each instance
    kNetMotionPosition = 52, // u8: a copy's position follows its master's motion
    kNetMotionRotation = 53, // u8: and its rotation
    kIKData = 100,        // pointer
    kOldAnimData = 104,   // pointer
    kSoundData = 108,     // pointer
    kComponentCount = 112, // u32
    kComponentList = 116, // pointer to 12-byte {hash, name, data} entries
    kScriptData = 120,    // pointer
    kUberProp = 124,      // pointer to the uber-object design data (family 2)
    kDesignBytes = 232,
};

// Flag bits of the first flag word.
enum Flags1 : uint32
{
    kF1DrawableToScene = 1u << 16, // byte 2 bit 0
    kF1KeepLinkFlag = 1u << 10,
    kF1ObjCompFlag11 = 1u << 9,
    kF1ProcessInState2 = 1u << 11,
    kF1NoDump = 1u << 13,
    kF1GameFlagBit3 = 1u << 23,
    kF1NoAnimList = 1u << 28,
};

// Flag bits of the second flag word.
enum Flags2 : uint32
{
    kF2Carrier = 1u << 3,
    kF2FallExempt = 1u << 5,
    kF2NoSplineStart = 1u << 6,
    kF2UseModelScale = 1u << 16, // byte 6 bit 0
    kF2Faulty = 1u << 13,
    kF2ModelViewOnly = 1u << 15,
    kF2ObjCompFlag15 = 1u << 21,
    kF2Networked = 1u << 26,
};

// Byte offsets within a model record (the object's model table points at them).
enum ModelField : uint32
{
    kModelVersion = 0,
    kModelBoneCount = 4,    // u32
    kModelSegmentCount = 8, // u32
    kModelSegments = 12,    // pointer to kSegmentBytes-byte segment records
    kModelScale = 16,       // f32
    kModelMarkup = 20,      // pointer, null without markup data
    kModelRenderData = 24,  // u32, non-zero when the model has render data
    kModelHitPrimCount = 28, // u32
    kModelHitPrims = 32,    // pointer to 8-byte hit primitives
    kModelBurnBoneCount = 36, // u32
    kModelBurnBones = 40,   // pointer to u16 bone indices that burn
    kModelMarkerCount = 44, // u32
    kModelMarkers = 48,     // pointer to kMarkerBytes-byte model markers
    kModelBytes = 116,
};

// A segment record: pivot offset (4 floats) relative to its parent, then the
// parent index (negative for a root) and a bounding radius.
enum SegmentField : uint32
{
    kSegPivot = 0,
    kSegParent = 16,
    kSegRadius = 20,
    kSegmentBytes = 64,
};

// A model marker: a frame on a segment of the model, found by index or id.
enum MarkerField : uint32
{
    kMarkerPosition = 0,  // 3 floats
    kMarkerRotation = 16, // 3 floats, Euler angles
    kMarkerSegment = 32,  // i32
    kMarkerId = 36,       // i32
    kMarkerBytes = 48,
    kMaxMarkers = 1024,
};

// The family record: {u16 word, u16 family id, u16 magic}.
enum : uint16
{
    kFamilyMagic = 0xB00B
};

template <class T>
inline T Read(const void* base, uint32 at)
{
    T v;
    std::memcpy(&v, static_cast<const uint8*>(base) + at, sizeof(T));
    return v;
}

template <class T>
inline void Write(void* base, uint32 at, T v)
{
    std::memcpy(static_cast<uint8*>(base) + at, &v, sizeof(T));
}

inline uint8* ReadPtr(const void* base, uint32 at)
{
    return reinterpret_cast<uint8*>(uintptr_t(Read<uint32>(base, at)));
}

inline const uint8* DesignData(const Object* o)
{
    return o ? ReadPtr(o, kRecDesignData) : nullptr;
}
inline uint32 Flags1Of(const Object* o)
{
    const uint8* d = DesignData(o);
    return d ? Read<uint32>(d, kFlags1) : 0;
}
inline uint32 Flags2Of(const Object* o)
{
    const uint8* d = DesignData(o);
    return d ? Read<uint32>(d, kFlags2) : 0;
}
inline uint32 ObjectIdOf(const Object* o)
{
    return o ? Read<uint16>(o, kRecObjectId) : 0;
}
inline const char* NameOf(const Object* o)
{
    const char* n = o ? reinterpret_cast<const char*>(ReadPtr(o, kRecName)) : nullptr;
    return n ? n : "";
}
inline const uint8* FamilyRecordOf(const Object* o)
{
    return o ? ReadPtr(o, kRecFamily) : nullptr;
}
// The family of a family record: 0 without a record or without the magic.
inline uint32 FamilyOfRecord(const void* record)
{
    if (!record || Read<uint16>(record, 4) != kFamilyMagic)
        return 0;
    return Read<uint16>(record, 2);
}
inline uint32 ModelCountOf(const Object* o)
{
    return o ? Read<uint16>(o, kRecModelCount) : 0;
}
// Model `index` of the object, or null.
inline const uint8* ModelOf(const Object* o, uint32 index)
{
    if (!o || index >= ModelCountOf(o))
        return nullptr;
    const uint8* table = ReadPtr(o, kRecModelTable);
    return table ? ReadPtr(table, index * 4) : nullptr;
}
inline float ModelScaleOf(const Object* o)
{
    const uint8* d = DesignData(o);
    if (!d || !(Read<uint32>(d, kFlags2) & kF2UseModelScale))
        return 1.0f;
    return Read<float>(d, kObjectModelScale);
}
inline float RadiusOf(const Object* o)
{
    const uint8* d = DesignData(o);
    return d ? Read<float>(d, kRadius) : 60.0f;
}
} // namespace objdata
} // namespace kiv
