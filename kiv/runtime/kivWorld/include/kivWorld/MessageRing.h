#pragma once
// The message data ring: a 32768-byte circular buffer from which senders take
// the payload of a message that needs more than its one data word; the data
// word carries the payload's address and the receiver reads it in the same
// frame. Every payload is 16-byte aligned. A payload stays intact until the
// ring comes round to it again; an allocation that would reach a payload
// handed out in the same frame is refused (null, logged) rather than written
// over it. The payload builders below each allocate one record and copy their
// arguments into it. Main thread only.

#include "kivMath/Matrix.h"
#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

class Instance;

namespace kiv
{
class State
{
public:
    enum : uint32
    {
        kRingBytes = 32768,
        kPeakFrames = 300,
    };

    // Reserves `size` bytes (1..32764, rounded up to 16); null when the size
    // is out of range or the frame's payloads fill the ring.
    static void* Allocate(uint32 size);
    // True when `size` more bytes fit in this frame's count.
    static bool CanAllocate(uint32 size);
    // The payload of a data word (asserts on 0).
    static void* GetMessageData(uint32 data);
    static uint32 ToData(const void* payload) { return uint32(uintptr_t(payload)); }

    // The game's pause state: allocation while paused is a mistake unless the
    // game allows it (null: never paused).
    typedef bool (*PausedQuery)();
    static void SetPausedQuery(PausedQuery query);

    // Statistics.
    static uint32 GetAllocatedThisFrame();
    static uint32 GetPeak();
    static uint32 GetPeakFrame();
    static uint32 GetRefusedCount();
    static const uint8* GetRingStart();
    // Back to the start state (the ring's contents stay).
    static void Reset();
};

// Payload builders: each returns its record in the ring, or null when refused.
namespace MessagePayload
{
void* PackTwoWords(uint32 a1, uint32 a2);
void* PackFourWords(uint32 a1, uint32 a2, uint32 a3, uint32 a4);
void* PackVector(float x, float y, float z);
void* PackVectorCopy(const Vector3* v);
void* PackMatrix(const Matrix* m);
void* PackEventData(float a1, float a2, uint32 a3, uint32 a4, uint32 a5);
void* PackInteractData(uint32 a1, uint32 a2, uint32 a3, float a4, uint32 a5, uint32 a6);
void* PackHandleData(const Instance* a1, uint32 a2, uint32 a3);
void* PackSevenWords(uint32 a1, uint32 a2, uint32 a3, uint32 a4, uint32 a5, uint32 a6, uint32 a7);
void* PackWordAndVector(uint32 a1, const Vector3* a2);
void* PackMotionData(float a1, float a2, float a3, float a4, float a5, float a6, float a7);
void* PackTwoVectors(uint32 a1, uint32 a2, const Vector3* a3, uint32 a4, uint32 a5, const Vector3* a6);
void* PackPlayerData(uint16 a1, const Vector3* a2, uint16 a3, uint16 a4, uint16 a5, uint16 a6, uint32 a7);
void* PackHealthData(uint32 a1, uint32 a2, uint32 a3, uint32 a4, const Vector3* a5, const Vector3* a6, float a7,
                     float a8, uint32 a9, uint32 a10);
void* PackHitData(uint32 a1, float a2, float a3, float a4, uint32 a5, uint32 a6, uint16 a7, uint16 a8, uint32 a9,
                  const float* a10to16, uint32 a17, uint32 a18);

// One static record (not in the ring), overwritten by the next call: the
// vector of `v3` (else the instance's position, else zero), the vectors of
// v4..v6 (zero for null), the instance, `value` and `a1`.
void* SetMessageScratch(uint32 a1, Instance* instance, const Vector3* v3, const Vector3* v4, const Vector3* v5,
                        const Vector3* v6, uint32 value);
} // namespace MessagePayload
} // namespace kiv
