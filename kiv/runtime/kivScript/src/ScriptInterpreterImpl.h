#pragma once
// Helpers shared by the interpreter's instruction groups: slot conversions,
// loads through possibly null addresses, and the checks that end an execution
// whose byte code breaks its records (ScriptExec::Fault).

#include "kivScript/ScriptExec.h"

#include <string.h>

namespace kiv
{
namespace interp
{
inline uint32 Load(const void* address, uint32 bytes)
{
    if (!address)
        return 0;
    if (bytes == 1)
        return *static_cast<const uint8*>(address);
    if (bytes == 2)
    {
        uint16 v;
        memcpy(&v, address, 2);
        return v;
    }
    uint32 v;
    memcpy(&v, address, 4);
    return v;
}

inline void* Ptr(uint32 slot)
{
    return reinterpret_cast<void*>(uintptr_t(slot));
}

inline uint32 Word(const void* p)
{
    return uint32(reinterpret_cast<uintptr_t>(p));
}

inline float AsFloat(uint32 slot)
{
    float f;
    memcpy(&f, &slot, 4);
    return f;
}

inline uint32 FromFloat(float f)
{
    uint32 v;
    memcpy(&v, &f, 4);
    return v;
}

inline uint32 Bool(bool b)
{
    return b ? 1u : 0u;
}

// The text of a symbol id ("" for none).
const char* NameOf(uint16 id);
// Reports a call on a null address or object (an assertion that may be ignored).
void ReportNullCall(const ScriptScope& scope, const char* called);
} // namespace interp
} // namespace kiv

// Inside ScriptExec members that answer an Outcome, with `sc` the scope.
#define KIV_SCRIPT_FAULT(reason) \
    do                           \
    {                            \
        Fault(reason);           \
        return kDone;            \
    } while (0)
#define KIV_SCRIPT_NEED(n)                               \
    do                                                   \
    {                                                    \
        if (sc.m_SP + 1 < int32(n))                      \
            KIV_SCRIPT_FAULT("operand stack underflow"); \
    } while (0)
#define KIV_SCRIPT_PUSH(v)                                              \
    do                                                                  \
    {                                                                   \
        const uint32 pushed_ = (v);                                     \
        if (sc.m_SP + 1 >= int32(sc.m_function->GetStackSize()))        \
            KIV_SCRIPT_FAULT("operand stack overflow");                 \
        sc.m_stack[++sc.m_SP] = pushed_;                                \
    } while (0)
