#pragma once
// kiv::MovieQueue: movies the user interface asks for (the new-game intro, the
// bonus video player, the attract mode), played later by the game's main loop
// rather than on the spot. A menu state adds entries and sets the play
// request; PlayAll, run once per frame, then plays every queued movie in
// order to its end, telling each entry's listener 0 before and 1 after.
// It also reads movie files into memory on request (nothing plays from
// those copies: playing always opens the file by name).
//
// A singleton made at game initialisation and destroyed at shut-down.
// Main thread.

#include "kivSys/Callback.h"
#include "kivSys/List.h"

namespace kiv
{
class MovieQueue
{
public:
    typedef CallbackBase1P<void, int> Listener;

    enum
    {
        kMaxName = 256, // bytes of an entry's name, terminator included
    };

    struct Entry
    {
        char m_name[kMaxName];
        uint16 m_id;
        uint8 m_loop;
        uint8* m_buffer;      // loaded entries: the file's bytes, owned
        int32 m_size;         // loaded entries: the file size
        class MovieFileUserBufferReceiver* m_receiver; // loaded entries while the read runs
        Listener* m_listener; // may be null; not owned
    };

    // Makes the singleton (nothing when it exists). An allocation failure is
    // the assertion "Unable to create MovieQueue" and leaves it null.
    static void Create();
    // Empties both lists (freeing the loaded buffers) and deletes it.
    static void Destroy();
    // The singleton; asserts "MovieQueue has not been created yet" and
    // answers null when there is none.
    static MovieQueue* Get();
    static bool Exists();

    // Appends `name` (cut to kMaxName - 1 bytes) to the play list; its id, or
    // -1 for a null name. The caller then sets the play request.
    int32 Add(const char* name, bool loop, Listener* listener);
    uint32 GetCount() const { return m_playList.size(); }
    // Removes every play-list entry but the one playing.
    void Clear();
    // Requests the stop of the playing movie when `id` is that entry's id
    // (nothing for -1 or while nothing plays).
    void StopIfPlaying(int32 id);
    // When play is requested and the list is not empty: plays the whole list
    // (entries added meanwhile too), then clears the request.
    void PlayAll();

    void SetPlayRequested(bool requested) { m_playRequested = requested; }
    bool IsPlayRequested() const { return m_playRequested; }
    int32 GetCurrentId() const { return m_currentId; }
    // The play-list entry at `index` (null out of range).
    const Entry* GetEntry(uint32 index) const;

    // Reads the file `name` into memory; its id, or -1 for a null name or a
    // file the file system does not have.
    int32 LoadIntoMemory(const char* name);
    // Copies the first loaded entry of that name (or id) to the end of the
    // play list with `loop` and `listener`; its id, or -1 when none matches.
    int32 QueueLoaded(const char* name, bool loop, Listener* listener);
    int32 QueueLoaded(int32 id, bool loop, Listener* listener);
    // Frees and removes the loaded entries with `id` / all of them.
    void Unload(int32 id);
    void UnloadAll();
    uint32 GetLoadedCount() const { return m_loadedList.size(); }
    // The loaded entry with `id` (null when none).
    const Entry* FindLoaded(int32 id) const;

    // Called by a finished read: the entry no longer has a receiver.
    void OnLoadFinished(int32 id);

private:
    MovieQueue();
    ~MovieQueue();
    MovieQueue(const MovieQueue&) = delete;
    MovieQueue& operator=(const MovieQueue&) = delete;
    template <class U, class... Args>
    friend U* NewObject(class Allocator*, uint32, Args&&...);
    template <class U>
    friend void DeleteObject(class Allocator*, U*);

    int32 Append(const Entry& entry, bool loop, Listener* listener);
    static void FreeLoaded(Entry& entry);

    List<Entry> m_playList;
    List<Entry> m_loadedList;
    int32 m_nextId;
    int32 m_currentId;
    bool m_playRequested;
};
} // namespace kiv
