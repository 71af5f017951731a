#pragma once
// kiv::fuzz::FuzzWorld: a small streamed world for the targets that need one
// running (and for the seed writer, which saves it): three units "a" (id 0),
// "b" (1) and "c" (2) in a chain joined by portals, written with the content
// writers into an in-memory file system, with breakable crates (health, saved
// unless destroyed) and burning barrels as intros, a stream layer of props in
// a, and a light group with lights in b. Start brings the loader, the object
// manager, the instance table, the stream layers, the scene layer with its
// lights, the save area and streaming up once per process, on the calling
// thread; everything after it runs frame by frame as the game's loop does.

#include "kivSys/Types.h"

#include <vector>

namespace kiv
{
namespace fuzz
{
class MemoryFileSystem;

class FuzzWorld
{
public:
    enum : uint32
    {
        kFirstCrateId = 1000, // unique ids of a's intros; b's from 2000, c's from 3000
        kMaxFrames = 400,     // frames a load or a focus change may take
    };

    // Once per process (later calls answer the first's result).
    static bool Start();
    static MemoryFileSystem& Files();

    // Loads the level at unit "a" (from the save area's state when
    // `fromSavedState`) and plays frames until its neighbour has loaded and
    // the intros are in, or kMaxFrames have passed; false when "a" did not load.
    static bool LoadLevel(bool fromSavedState);
    // Everything goes: every unit dumped and freed (their instances with them).
    static void Unload();
    // One frame with the focus in `unitId`, then frames until the loads it
    // asked for are done (bounded).
    static void FocusOn(int32 unitId);
    // Plays a little (`seed` picks what): moves, breaks and kills crates and
    // births one.
    static void Play(uint32 seed);
    // Whether instance processing ended with none left after Unload.
    static uint32 GetInstanceCount();
    // Saves the game into the saved area and returns the used part of its
    // image (the rest of an image is zeros and the closing guard).
    static std::vector<uint8> SaveImage();

private:
    static bool RunFrames(uint32 limit);
};
} // namespace fuzz
} // namespace kiv
