#pragma once
// Two static 64 KiB scratch stacks for the temporary buffers of one function on
// one thread (neither locks):
//
//   kiv::ScratchPad    Alloc rounds to 16 bytes and returns null when full;
//                      release by popping back to a mark, most simply with a
//                      ScratchPadScope around the code that allocates.
//   kiv::ScratchStack  the raw stack: Push/Pop by size, no rounding; counted
//                      in gScratchStack.
//
//   {
//       kiv::ScratchPadScope scope;
//       float* tmp = static_cast<float*>(kiv::ScratchPad::Alloc(n * sizeof(float)));
//       if (!tmp) return false;   // more than the pad holds
//       ...
//   }                             // everything allocated in the scope is released

#include "kivSys/Types.h"

namespace kiv
{
class ScratchPad
{
public:
    static constexpr uint32 kSize = 65536;

    // size rounded up to 16; null when the pad would be exceeded.
    static void* Alloc(uint32 size);
    // Bytes in use: a mark to Pop back to.
    static uint32 GetMark();
    // Releases everything allocated after `mark` (asserts mark <= bytes in use).
    static void Pop(uint32 mark);
    static uint32 GetFree();
    // Start of the 16-byte aligned buffer.
    static void* GetBuffer();
};

// Takes a mark when built and pops back to it when destroyed.
class ScratchPadScope
{
public:
    ScratchPadScope() : m_mark(ScratchPad::GetMark()) {}
    ~ScratchPadScope() { ScratchPad::Pop(m_mark); }
    ScratchPadScope(const ScratchPadScope&) = delete;
    ScratchPadScope& operator=(const ScratchPadScope&) = delete;

private:
    uint32 m_mark;
};

// Bytes in use of the raw scratch stack.
extern uint32 gScratchStack;

class ScratchStack
{
public:
    static constexpr uint32 kSize = 65536;

    // The buffer at the current offset; the offset grows by `size` exactly.
    // Checked in every build: a push that would reach the end of the buffer
    // asserts and returns null.
    static void* Push(uint32 size);
    // Releases the last `size` bytes; popping more than is in use asserts and
    // empties the stack.
    static void Pop(uint32 size);
    static uint32 GetFree();
};
} // namespace kiv
