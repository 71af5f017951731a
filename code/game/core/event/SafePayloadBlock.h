#pragma once
// Payload blocks of event messages: a send copies its payload into a pooled
// block of the smallest power-of-two size class from 8 to 32768 bytes, so the
// sender's buffer may die at once. The classes' type indices in EventSysObjMgr
// equal their size-class values below. The data area follows the ObjBase part
// and is 16-byte aligned; nothing is initialised on allocation.

#include "core/object/ObjBase.h"

enum SafePayloadSize
{
    kObjSafePayloadBlock8 = 0,
    kObjSafePayloadBlock16,
    kObjSafePayloadBlock32,
    kObjSafePayloadBlock64,
    kObjSafePayloadBlock128,
    kObjSafePayloadBlock256,
    kObjSafePayloadBlock512,
    kObjSafePayloadBlock1024,
    kObjSafePayloadBlock2048,
    kObjSafePayloadBlock4096,
    kObjSafePayloadBlock8192,
    kObjSafePayloadBlock16384,
    kObjSafePayloadBlock32768,
};

// Largest payload a message can carry.
constexpr kiv::int32 kMaxSafePayloadSize = 32768;

class ISafePayloadBlock : public ObjBase
{
public:
    // The block's data area.
    virtual void* GetData() = 0;
    // Bytes of the data area (the size class).
    virtual kiv::uint32 GetCapacity() const = 0;
};

template <kiv::uint32 N>
class alignas(16) SafePayloadBlock final : public ISafePayloadBlock
{
public:
    void* GetData() override { return m_data; }
    kiv::uint32 GetCapacity() const override { return N; }

private:
    alignas(16) kiv::uint8 m_data[N];
};

typedef SafePayloadBlock<8> SafePayloadBlock8;
typedef SafePayloadBlock<16> SafePayloadBlock16;
typedef SafePayloadBlock<32> SafePayloadBlock32;
typedef SafePayloadBlock<64> SafePayloadBlock64;
typedef SafePayloadBlock<128> SafePayloadBlock128;
typedef SafePayloadBlock<256> SafePayloadBlock256;
typedef SafePayloadBlock<512> SafePayloadBlock512;
typedef SafePayloadBlock<1024> SafePayloadBlock1024;
typedef SafePayloadBlock<2048> SafePayloadBlock2048;
typedef SafePayloadBlock<4096> SafePayloadBlock4096;
typedef SafePayloadBlock<8192> SafePayloadBlock8192;
typedef SafePayloadBlock<16384> SafePayloadBlock16384;
typedef SafePayloadBlock<32768> SafePayloadBlock32768;

// The size class of a payload of `size` bytes (1..32768): log2 of the size
// rounded up to a power of two (at least 8), minus 3.
inline kiv::uint32 GetSafePayloadSizeClass(kiv::uint32 size)
{
    if (size <= 8)
        return 0;
    // ceil(log2(size)) - 3
    return kiv::uint32(32 - __builtin_clz(size - 1)) - 3;
}
