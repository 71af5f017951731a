#pragma once
// kiv::Subtitle: the subtitle display queue. Movies and dialogue hand it one
// subtitle at a time; the display shows the newest one until the next
// arrives or the queue is cleared. Drawing the text belongs to the user
// interface; this queue holds what is to be shown. Main thread.

#include "kivSys/Types.h"

namespace kiv
{
class Subtitle
{
public:
    enum
    {
        kMaxText = 256,   // bytes kept of one subtitle, terminator included
        kMaxQueued = 8,   // subtitles waiting; the oldest goes when full
    };

    // Queues a copy of `text` (cut to kMaxText - 1 bytes). Null is ignored.
    static void Add(const char* text);
    // Per frame: the newest queued subtitle becomes the shown one and the
    // queue empties.
    static void Process();
    // Empties the queue and the display.
    static void Clear();

    // The subtitle shown now ("" when none).
    static const char* GetShown();
    // Subtitles handed over since the last Clear, including those Process
    // passed over (for the display's history and for tests).
    static uint32 GetNumAdded();
    static uint32 GetNumQueued();
    // Queued subtitle `index` (0 oldest); "" out of range.
    static const char* GetQueued(uint32 index);
};
} // namespace kiv
