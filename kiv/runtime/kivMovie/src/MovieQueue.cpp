#include "kivMovie/MovieQueue.h"

#include "kivFile/FileSystemStack.h"
#include "kivMovie/Movie.h"
#include "kivSys/Alloc.h"
#include "kivSys/GameShell.h"
#include "kivSys/TraceLog.h"

#include <cstring>

namespace kiv
{
// Writes a movie file's bytes into its loaded entry's buffer; deletes itself
// once the read has ended. A buffer unloaded while the read runs is detached
// first: the rest of the data is then dropped.
class MovieFileUserBufferReceiver : public FileReceiver
{
public:
    MovieFileUserBufferReceiver(uint8* buffer, uint32 size, int32 id) : m_buffer(buffer), m_size(size), m_id(id) {}

    void Detach() { m_buffer = nullptr; }

    uint32 ReceiveData(FileRequest*, const void* data, uint32 bytes, uint32 requestOffset, bool&) override
    {
        if (m_buffer && requestOffset <= m_size)
        {
            const uint32 room = m_size - requestOffset;
            std::memcpy(m_buffer + requestOffset, data, bytes < room ? bytes : room);
        }
        return bytes;
    }

    void RequestCompleted(FileRequest*) override
    {
        TraceLogPrintf(Movie::GetTraceLog(), "movie with ID(%d) loaded\n", m_id);
        Finish();
    }

    void RequestCancelled(FileRequest*) override { Finish(); }

private:
    void Finish()
    {
        if (m_buffer && MovieQueue::Exists())
            MovieQueue::Get()->OnLoadFinished(m_id);
        MovieFileUserBufferReceiver* self = this;
        KIV_DELETE(self);
    }

    uint8* m_buffer;
    uint32 m_size;
    int32 m_id;
};

namespace
{
MovieQueue* s_movieQueue = nullptr;

// Byte-wise equality of an entry's name (at most kMaxName bytes) and `name`.
bool SameEntryName(const char* entryName, const char* name)
{
    for (uint32 i = 0; i < MovieQueue::kMaxName; ++i)
    {
        if (entryName[i] != name[i])
            return false;
        if (entryName[i] == '\0')
            return true;
    }
    return false;
}

void CopyEntryName(char* out, const char* name)
{
    std::strncpy(out, name, MovieQueue::kMaxName - 1);
    out[MovieQueue::kMaxName - 1] = '\0';
}
} // namespace

MovieQueue::MovieQueue() : m_nextId(0), m_currentId(-1), m_playRequested(false)
{
}

MovieQueue::~MovieQueue()
{
    m_playList.clear();
    UnloadAll();
}

void MovieQueue::Create()
{
    if (s_movieQueue)
        return;
    s_movieQueue = KIV_NEW(MovieQueue, Movie::GetMemTag());
    KIV_ASSERT_MSG(s_movieQueue, "Unable to create MovieQueue");
}

void MovieQueue::Destroy()
{
    KIV_DELETE(s_movieQueue);
    s_movieQueue = nullptr;
}

MovieQueue* MovieQueue::Get()
{
    KIV_ASSERT_MSG(s_movieQueue, "MovieQueue has not been created yet");
    return s_movieQueue;
}

bool MovieQueue::Exists()
{
    return s_movieQueue != nullptr;
}

int32 MovieQueue::Append(const Entry& entry, bool loop, Listener* listener)
{
    Entry copy = entry;
    copy.m_loop = loop ? 1 : 0;
    copy.m_listener = listener;
    copy.m_buffer = nullptr;
    copy.m_receiver = nullptr;
    if (!m_playList.push_back(copy))
        return -1;
    return copy.m_id;
}

int32 MovieQueue::Add(const char* name, bool loop, Listener* listener)
{
    if (!name)
        return -1;
    Entry entry = {};
    CopyEntryName(entry.m_name, name);
    entry.m_id = uint16(m_nextId);
    if (Append(entry, loop, listener) < 0)
        return -1;
    ++m_nextId;
    return entry.m_id;
}

void MovieQueue::Clear()
{
    for (List<Entry>::iterator it = m_playList.begin(); it != m_playList.end();)
    {
        if (int32(it->m_id) != m_currentId)
            it = m_playList.erase(it);
        else
            ++it;
    }
}

void MovieQueue::StopIfPlaying(int32 id)
{
    if (m_currentId != -1 && id != -1 && id == m_currentId)
        Movie::RequestStop();
}

const MovieQueue::Entry* MovieQueue::GetEntry(uint32 index) const
{
    uint32 i = 0;
    for (List<Entry>::const_iterator it = m_playList.begin(); it != m_playList.end(); ++it, ++i)
    {
        if (i == index)
            return &*it;
    }
    return nullptr;
}

void MovieQueue::PlayAll()
{
    if (m_playList.empty() || !m_playRequested)
        return;
    bool programGoesOn = true;
    while (!m_playList.empty() && programGoesOn)
    {
        // The front entry is the one to play: entries are only appended, and
        // Clear keeps the one playing.
        const Entry entry = m_playList.front();
        m_currentId = entry.m_id;
        if (entry.m_listener)
            entry.m_listener->Call(0);
        if (Movie::Play(entry.m_name, entry.m_loop != 0))
        {
            while (Movie::Update())
            {
                if (!GameShell::IdleUpdateLoop(0.5f))
                {
                    // The program must end: the movie is closed here and the
                    // entries after this one are not started.
                    Movie::Close();
                    programGoesOn = false;
                    break;
                }
            }
        }
        if (entry.m_listener)
            entry.m_listener->Call(1);
        for (List<Entry>::iterator it = m_playList.begin(); it != m_playList.end(); ++it)
        {
            if (it->m_id == entry.m_id)
            {
                m_playList.erase(it);
                break;
            }
        }
        m_currentId = -1;
    }
    m_playRequested = false;
}

int32 MovieQueue::LoadIntoMemory(const char* name)
{
    if (!name || !g_pFS || !g_pFS->FileExists(name))
        return -1;
    Entry entry = {};
    CopyEntryName(entry.m_name, name);
    entry.m_id = uint16(m_nextId);
    entry.m_size = int32(g_pFS->GetFileSize(name));
    Allocator* heap = Alloc::GetDefaultAllocator();
    entry.m_buffer = static_cast<uint8*>(KIV_ALLOC(heap, uint32(entry.m_size) ? uint32(entry.m_size) : 1u, Movie::GetMemTag()));
    if (!entry.m_buffer)
        return -1;
    MovieFileUserBufferReceiver* receiver =
        KIV_NEW(MovieFileUserBufferReceiver, Movie::GetMemTag(), entry.m_buffer, uint32(entry.m_size), entry.m_id);
    FileRequest* request = receiver ? g_pFS->RequestRead(receiver, name, 0) : nullptr;
    if (!request)
    {
        KIV_DELETE(receiver);
        KIV_FREE(heap, entry.m_buffer);
        return -1;
    }
    entry.m_receiver = receiver;
    TraceLogPrintf(Movie::GetTraceLog(), "Load movie \"%s\" into memory. ID(%d) size(%d)\n", name, int(entry.m_id),
                   int(entry.m_size));
    if (!m_loadedList.push_back(entry))
    {
        // Nothing refers to the buffer any more: the read delivers into nothing.
        receiver->Detach();
        KIV_FREE(heap, entry.m_buffer);
        entry.m_buffer = nullptr;
    }
    request->Submit(FileRequest::DEFAULT_PRIORITY);
    request->Release();
    if (!entry.m_buffer)
        return -1;
    ++m_nextId;
    return entry.m_id;
}

int32 MovieQueue::QueueLoaded(const char* name, bool loop, Listener* listener)
{
    if (!name)
        return -1;
    for (List<Entry>::const_iterator it = m_loadedList.begin(); it != m_loadedList.end(); ++it)
    {
        if (SameEntryName(it->m_name, name))
            return Append(*it, loop, listener);
    }
    return -1;
}

int32 MovieQueue::QueueLoaded(int32 id, bool loop, Listener* listener)
{
    if (id < 0)
        return -1;
    for (List<Entry>::const_iterator it = m_loadedList.begin(); it != m_loadedList.end(); ++it)
    {
        if (int32(it->m_id) == id)
            return Append(*it, loop, listener);
    }
    return -1;
}

void MovieQueue::FreeLoaded(Entry& entry)
{
    if (entry.m_receiver)
        entry.m_receiver->Detach(); // the read still runs: it must not write into the freed buffer
    entry.m_receiver = nullptr;
    if (entry.m_buffer)
        KIV_FREE(Alloc::GetDefaultAllocator(), entry.m_buffer);
    entry.m_buffer = nullptr;
}

void MovieQueue::Unload(int32 id)
{
    for (List<Entry>::iterator it = m_loadedList.begin(); it != m_loadedList.end();)
    {
        if (int32(it->m_id) == id)
        {
            FreeLoaded(*it);
            it = m_loadedList.erase(it);
        }
        else
            ++it;
    }
}

void MovieQueue::UnloadAll()
{
    for (List<Entry>::iterator it = m_loadedList.begin(); it != m_loadedList.end(); ++it)
        FreeLoaded(*it);
    m_loadedList.clear();
}

const MovieQueue::Entry* MovieQueue::FindLoaded(int32 id) const
{
    for (List<Entry>::const_iterator it = m_loadedList.begin(); it != m_loadedList.end(); ++it)
    {
        if (int32(it->m_id) == id)
            return &*it;
    }
    return nullptr;
}

void MovieQueue::OnLoadFinished(int32 id)
{
    for (List<Entry>::iterator it = m_loadedList.begin(); it != m_loadedList.end(); ++it)
    {
        if (int32(it->m_id) == id)
            it->m_receiver = nullptr;
    }
}
} // namespace kiv
