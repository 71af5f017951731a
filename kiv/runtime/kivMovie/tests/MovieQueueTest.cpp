#include "kivMovie/MovieQueue.h"

#include "MovieTestSupport.h"

#include <string>
#include <vector>

namespace kiv
{
namespace
{
using test::MovieFixture;

class QueueFixture : public MovieFixture
{
protected:
    void SetUp() override
    {
        MovieFixture::SetUp();
        MovieQueue::Create();
        WriteFile("movies/a.bik", MakeTestMovie(2, 30));
        WriteFile("movies/b.bik", MakeTestMovie(3, 30));
        WriteFile("movies/c.bik", MakeTestMovie(1, 30));
    }
    void TearDown() override
    {
        MovieQueue::Destroy();
        MovieFixture::TearDown();
    }
};

// Records the calls it gets and can act on the queue from inside them.
struct RecordingListener : CallbackBase1P<void, int>
{
    RecordingListener(std::vector<std::string>* log, const char* name) : m_log(log), m_name(name) {}
    void Call(int value) override
    {
        m_log->push_back(m_name + ":" + std::to_string(value) + (Movie::IsPlaying() ? "+" : ""));
        if (value == 0 && m_addOnStart)
        {
            MovieQueue::Get()->Add(m_addOnStart, false, nullptr);
            m_addOnStart = nullptr;
        }
        if (value == 0 && m_clearOnStart)
            MovieQueue::Get()->Clear();
    }
    std::vector<std::string>* m_log;
    std::string m_name;
    const char* m_addOnStart = nullptr;
    bool m_clearOnStart = false;
};

TEST_F(QueueFixture, PlaysInOrderWithListenersAndEntriesAddedMeanwhile)
{
    MovieQueue* queue = MovieQueue::Get();
    std::vector<std::string> log;
    RecordingListener la(&log, "a");
    RecordingListener lmissing(&log, "missing");
    RecordingListener lb(&log, "b");
    la.m_addOnStart = "c";
    EXPECT_EQ(0, queue->Add("a", false, &la));
    EXPECT_EQ(1, queue->Add("missing", false, &lmissing));
    EXPECT_EQ(2, queue->Add("b", false, &lb));
    EXPECT_EQ(-1, queue->Add(nullptr, false, nullptr));
    queue->PlayAll(); // not requested: nothing plays
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(3u, queue->GetCount());
    queue->SetPlayRequested(true);
    {
        test::ScopedAssertRecorder missingReport;
        queue->PlayAll();
    }
    // "missing" does not start, yet its listener hears both; "c" (added by
    // a's listener) plays in the same pass.
    EXPECT_EQ((std::vector<std::string>{"a:0", "a:1", "missing:0", "missing:1", "b:0", "b:1"}), log);
    EXPECT_EQ(0u, queue->GetCount());
    EXPECT_FALSE(queue->IsPlayRequested());
    EXPECT_EQ(-1, queue->GetCurrentId());
    EXPECT_FALSE(Movie::IsPlaying());
}

TEST_F(QueueFixture, ClearDuringPlaybackKeepsThePlayingEntry)
{
    MovieQueue* queue = MovieQueue::Get();
    std::vector<std::string> log;
    RecordingListener la(&log, "a");
    RecordingListener lb(&log, "b");
    la.m_clearOnStart = true;
    queue->Add("a", false, &la);
    queue->Add("b", false, &lb);
    queue->SetPlayRequested(true);
    queue->PlayAll();
    EXPECT_EQ((std::vector<std::string>{"a:0", "a:1"}), log);
    EXPECT_EQ(0u, queue->GetCount());
}

TEST_F(QueueFixture, StopIfPlayingNeedsTheCurrentId)
{
    MovieQueue* queue = MovieQueue::Get();
    ASSERT_TRUE(Movie::Play("b", false));
    queue->StopIfPlaying(-1);
    queue->StopIfPlaying(0); // nothing of the queue plays
    EXPECT_TRUE(Movie::Update());
    Movie::Close();
}

TEST_F(QueueFixture, IdsCountAcrossBothListsAndLoadedEntriesQueue)
{
    MovieQueue* queue = MovieQueue::Get();
    EXPECT_EQ(-1, queue->LoadIntoMemory("movies\\absent.bik"));
    EXPECT_EQ(0, queue->Add("a", false, nullptr));
    const int32 loaded = queue->LoadIntoMemory("movies\\b.bik");
    EXPECT_EQ(1, loaded);
    EXPECT_EQ(2, queue->Add("c", false, nullptr));
    g_pFS->Synchronize();
    const MovieQueue::Entry* entry = queue->FindLoaded(loaded);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ('K', entry->m_buffer[0]); // the file's bytes arrived
    EXPECT_EQ(nullptr, entry->m_receiver);
    EXPECT_EQ(loaded, queue->QueueLoaded("movies\\b.bik", true, nullptr));
    EXPECT_EQ(loaded, queue->QueueLoaded(loaded, false, nullptr));
    EXPECT_EQ(-1, queue->QueueLoaded(-3, false, nullptr));
    EXPECT_EQ(-1, queue->QueueLoaded("other", false, nullptr));
    EXPECT_EQ(4u, queue->GetCount());
    queue->Unload(loaded);
    EXPECT_EQ(0u, queue->GetLoadedCount());
}

// Unloading while the read still runs must not let the read write into the
// freed buffer (the sanitizer build catches the write).
TEST_F(QueueFixture, UnloadWhileReadingDropsTheRestOfTheData)
{
    MovieQueue* queue = MovieQueue::Get();
    const int32 id = queue->LoadIntoMemory("movies\\b.bik");
    ASSERT_GE(id, 0);
    queue->Unload(id);
    g_pFS->Synchronize();
    EXPECT_EQ(0u, queue->GetLoadedCount());
}
} // namespace
} // namespace kiv
