#pragma once
// Shared helpers of the file module's tests: a temporary folder with generated
// files, and a receiver that records what it is given.

#include "kivFile/FileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kiv
{
namespace test
{
// Deterministic content: byte i of a file with seed s.
inline uint8 PatternByte(uint32 i, uint32 seed)
{
    uint32 x = (i + 1) * 2654435761u ^ (seed * 40503u);
    return uint8(x >> 13);
}

inline std::vector<uint8> MakePattern(uint32 size, uint32 seed)
{
    std::vector<uint8> data(size);
    for (uint32 i = 0; i < size; ++i)
        data[i] = PatternByte(i, seed);
    return data;
}

// A fresh folder under /tmp for one test, removed afterwards.
class TempDir
{
public:
    TempDir()
    {
        char pattern[] = "/tmp/kivfile_test_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        m_path = made ? made : "/tmp";
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

    // Writes `data` to Path()/name (creating sub-folders) and returns the full name.
    std::string Write(const std::string& name, const std::vector<uint8>& data) const
    {
        const std::string full = File(name);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream out(full, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return full;
    }
    std::string WriteText(const std::string& name, const std::string& text) const
    {
        return Write(name, std::vector<uint8>(text.begin(), text.end()));
    }

private:
    std::string m_path;
};

// Updates `fs` until it has nothing queued, or for at most `seconds`; false when
// it is still busy then (stuck), so that a test fails instead of hanging.
inline bool UpdateUntilIdle(FileSystem& fs, double seconds = 20.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (fs.IsBusy())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        fs.Update();
        std::this_thread::yield();
    }
    return true;
}

// Records every callback. ReceiveData consumes per `m_policy`.
class RecordingReceiver : public FileReceiver
{
public:
    uint32 ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 offset, bool& lockData) override
    {
        (void)request;
        (void)lockData;
        m_offsets.push_back(offset);
        m_chunks.push_back(bytes);
        m_pointers.push_back(uintptr_t(data));
        if (m_data.size() < size_t(offset) + 0)
            m_data.resize(offset, 0xEE);
        if (m_data.size() > offset)
            m_data.resize(offset); // a re-offered tail replaces what was kept
        uint32 take = bytes;
        if (m_consumeLimit && take > m_consumeLimit)
            take = m_consumeLimit;
        const uint8* p = static_cast<const uint8*>(data);
        m_data.insert(m_data.end(), p, p + take);
        if (m_onData)
            m_onData(offset, bytes);
        if (m_skipAfterFirst && m_chunks.size() == 1)
            return m_skipAfterFirst;
        return take;
    }
    void RequestStarted(FileRequest*, uint32 fileSize) override
    {
        ++m_started;
        m_startedSize = fileSize;
        m_log.push_back('S');
    }
    void RequestCancelled(FileRequest*) override
    {
        ++m_cancelled;
        m_log.push_back('X');
    }
    void RequestCompleted(FileRequest*) override
    {
        ++m_completed;
        m_log.push_back('C');
    }

    std::vector<uint8> m_data;
    std::vector<uint32> m_offsets;
    std::vector<uint32> m_chunks;
    std::vector<uintptr_t> m_pointers; // where each offered piece lay
    std::string m_log;
    int m_started = 0;
    int m_cancelled = 0;
    int m_completed = 0;
    uint32 m_startedSize = 0;
    uint32 m_consumeLimit = 0;   // 0: everything
    uint32 m_skipAfterFirst = 0; // the first call returns this
    std::function<void(uint32, uint32)> m_onData;
};
} // namespace test
} // namespace kiv
