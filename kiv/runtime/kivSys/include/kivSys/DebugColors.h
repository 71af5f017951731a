#pragma once
// The program's debug colours: one set of constants that debug drawing and
// debug text everywhere read. Each is four floats (red, green, blue, alpha,
// 0..1) aligned to 16 bytes so that vector code can load it directly. They are
// constant-initialised, so they are valid even in other static initialisers.

#include "kivSys/Types.h"

namespace kiv
{
struct KIV_ALIGN(16) DebugColor
{
    float r;
    float g;
    float b;
    float a;
};
static_assert(sizeof(DebugColor) == 16 && alignof(DebugColor) == 16, "a debug colour is one 16-byte vector");

extern const DebugColor g_debugRed;            // (1, 0, 0, 1)
extern const DebugColor g_debugGreen;          // (0, 1, 0, 1)
extern const DebugColor g_debugBlue;           // (0, 0, 1, 1)
extern const DebugColor g_debugCyan;           // (0, 1, 1, 1)
extern const DebugColor g_debugMagenta;        // (1, 0, 1, 1)
extern const DebugColor g_debugYellow;         // (1, 1, 0, 1)
extern const DebugColor g_debugViolet;         // (0.5, 0, 1, 1)
extern const DebugColor g_debugOrange;         // (1, 0.5, 0, 1)
extern const DebugColor g_debugBrown;          // (0.5, 0.25, 0, 1)
extern const DebugColor g_debugDarkMagenta;    // (0.4, 0, 0.4, 1)
extern const DebugColor g_debugDarkRed;        // (0.4, 0, 0, 1)
extern const DebugColor g_debugDarkBlue;       // (0, 0, 0.4, 1)
extern const DebugColor g_debugDarkGreen;      // (0, 0.4, 0, 1)
extern const DebugColor g_debugDarkYellow;     // (0.4, 0.4, 0, 1)
extern const DebugColor g_debugLightMagenta;   // (1, 0.4, 1, 1)
extern const DebugColor g_debugLightRed;       // (1, 0.4, 0.4, 1)
extern const DebugColor g_debugLightBlue;      // (0.4, 0.4, 1, 1)
extern const DebugColor g_debugLightGreen;     // (0.4, 1, 0.4, 1)
extern const DebugColor g_debugLightYellow;    // (1, 1, 0.4, 1)
extern const DebugColor g_debugLightGrey;      // (0.75, 0.75, 0.75, 1)
extern const DebugColor g_debugGrey;           // (0.5, 0.5, 0.5, 1)
extern const DebugColor g_debugDarkGrey;       // (0.25, 0.25, 0.25, 1)
extern const DebugColor g_debugHalfWhite;      // (1, 1, 1, 0.5): half-transparent white
extern const DebugColor g_debugFaintGreen;     // (0, 0.14, 0, 0.2)
} // namespace kiv
