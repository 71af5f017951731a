#pragma once
// The debug font's state (origin, scale, cursor, colour, text depth),
// FONT_Print, which queues a formatted line of debug text at the cursor, and
// DEBUGDRAW_Printf, the debug drawing's on-screen text at the same cursor.
// The state lives here so engine-core code (the error manager) can set and
// restore it; the drawing belongs to the debug-font module above, which
// installs its print handler at start-up. Without a handler printed lines go
// nowhere.

#include "kivSys/Types.h"

namespace kiv
{
class Font
{
public:
    // Receives each FONT_Print text (formatted, at most 511 characters) with the
    // font state at the time of the call.
    typedef void (*PrintHandler)(const char* text);

    static void GetOrigin(float& x, float& y);
    static void GetScale(float& x, float& y);
    static void GetCursor(float& x, float& y);
    // Packed 0xAARRGGBB.
    static uint32 GetColor();
    static float GetTextDepth();

    static void SetOrigin(float x, float y);
    static void SetScale(float x, float y);
    static void SetCursor(float x, float y);
    // Opaque colour from 0..255 components.
    static void SetColorRGB(int r, int g, int b);
    static void SetColor(uint32 packed);
    static void SetTextDepth(float depth);

    // Installs the handler that draws printed text (null: print nothing).
    static void SetPrintHandler(PrintHandler handler);
    static PrintHandler GetPrintHandler();
};
} // namespace kiv

// Formats and queues one line of debug text at the font cursor.
void FONT_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats on-screen debug text at the font cursor (the debug drawing's text
// entry); it reaches the same print handler as FONT_Print.
void DEBUGDRAW_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
