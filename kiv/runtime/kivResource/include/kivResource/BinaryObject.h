#pragma once
// kiv::BinaryObject: the layout description a design-data (VUV) section built
// with debug information carries at the end of its data, used by live edit.
// The data are divided into sub-sections named by 32-bit hashes; the first is
// the primary sub-section, the resource's root record, whose bytes
// VUVDataSection::GetData hands out.
//
// Objects written by the build lie in the section data and are used in place
// once relocated; objects and records made at run time have the same layout
// and say so in their flags, which is what Destroy frees.

#include "kivSys/Types.h"

#include <cstddef>

namespace kiv
{
struct BinaryObjectSubSection
{
    enum : uint32
    {
        kFlagAllocated = 0x1, // the record itself was made at run time
        kFlagOwnsData = 0x2,  // the record owns its bytes
    };
    uint32 m_hash;
    uint32 m_size; // bytes
    uint32 m_flags;
    uint8* m_pData;
};
static_assert(sizeof(BinaryObjectSubSection) == 16, "BinaryObjectSubSection is a file record");
static_assert(offsetof(BinaryObjectSubSection, m_pData) == 12, "BinaryObjectSubSection layout");

struct BinaryObject
{
    enum : uint32
    {
        kFlagAllocated = 0x1,         // the object itself was made at run time
        kFlagOwnsArray = 0x2,         // the record-pointer array was made at run time
        kFlagLiveEditDisabled = 0x4,
        kFlagRelocated = 0x8,
        kFlagLoaded = 0x10,
        // Bits that only run-time objects may carry.
        kRunTimeFlags = kFlagAllocated | kFlagOwnsArray,
    };
    uint32 m_numSubSections;
    uint32 m_flags;
    BinaryObjectSubSection** m_ppSubSections;

    // The primary sub-section's bytes (null when it has none or there is none).
    void* GetPrimaryData() const
    {
        return m_numSubSections && m_ppSubSections && m_ppSubSections[0] ? m_ppSubSections[0]->m_pData : nullptr;
    }

    // A run-time object with one primary sub-section {hash, size 0, no bytes},
    // under the memory tag "kivResource/BinaryObject"; null when out of memory.
    static BinaryObject* Create(uint32 primaryHash);
    // Frees what was made at run time: records (and the bytes they own), the
    // record array and the object itself, each as its flags say. Null is ignored.
    static void Destroy(BinaryObject* object);
    // "kivResource/BinaryObject": objects, records and their run-time bytes.
    static uint32 GetMemTag();
};
static_assert(sizeof(BinaryObject) == 12, "BinaryObject is a file record");
static_assert(offsetof(BinaryObject, m_ppSubSections) == 8, "BinaryObject layout");

// What a live edit did to the data a runtime callback watches.
enum BinaryObjectChange : uint32
{
    kChangePreModify = 1,
    kChangePostModify = 2,
    kChangePreInsert = 3,
    kChangePostInsert = 4,
    kChangePreDelete = 5,
    kChangePostDelete = 6,
};

// The state of the edited resource passed to runtime callbacks.
enum BinaryObjectResourceState : uint32
{
    kResourceStateOther = 1,
    kResourceStateRelocated = 2,
    kResourceStateLoaded = 3,
};

// A named runtime callback that live edits of design data can ask for. Called
// with its name, the change (BinaryObjectChange), an argument from the edit
// message, the message itself (8-byte header, then the payload: batch id,
// resource id, ...), the resource state, the changed data (address, bit offset
// within that byte, bit size) and the callback item (address, bit offset).
typedef void (*BinaryObjectCallbackFunction)(const char* name, uint32 changeType, uint32 argument,
                                             const void* message, uint32 resourceState, void* changedData,
                                             uint32 changedBitOffset, uint32 changedBitSize, void* item,
                                             uint32 itemBitOffset);

// A registry entry; the registering code owns it (usually a static) and keeps
// it alive while registered.
struct BinaryObjectCallback
{
    const char* m_pName;
    BinaryObjectCallbackFunction m_function;
    BinaryObjectCallback* m_pNext; // the registry's link
};

// The registry of runtime callbacks: unique names, compared without regard to
// case. Main thread only.
class BinaryObjectCallbacks
{
public:
    // The registry, created on first use.
    static BinaryObjectCallbacks& Get();
    // Adds `callback`; a name already registered fails
    // "!FindCallbackByName(pCallback->m_pName)" and is not added.
    void Register(BinaryObjectCallback* pCallback);
    // Takes `callback` out; one that is not registered fails "removed".
    void Remove(BinaryObjectCallback* pCallback);
    // The callback named `pName` (any case), or null; null fails "pName != 0".
    BinaryObjectCallback* FindCallbackByName(const char* pName) const;
    // The first record in registration order (walk on with m_pNext), or null.
    const BinaryObjectCallback* GetFirst() const { return m_pFirst; }
    // The resource id of a live-edit message (0 for null).
    static uint32 GetMessageResourceId(const void* message);

private:
    BinaryObjectCallback* m_pFirst = nullptr;
};
} // namespace kiv
