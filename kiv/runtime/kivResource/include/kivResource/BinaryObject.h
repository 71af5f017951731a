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
};
static_assert(sizeof(BinaryObject) == 12, "BinaryObject is a file record");
static_assert(offsetof(BinaryObject, m_ppSubSections) == 8, "BinaryObject layout");
} // namespace kiv
