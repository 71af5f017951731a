#pragma once
// Fixtures of the option tests: the shared assertion and trace recorders with
// what these tests need on top (reports counted by text, trace lines without
// their prefixes, the "Options" channel switched on), and access to the
// registry's process-wide hooks so that a test can put them back.

#include "kivSys/Assert.h"
#include "kivSys/OptionManager.h"
#include "kivSys/TraceLog.h"
#include "testsupport/AssertRecorder.h"

#include <string>
#include <vector>

namespace kiv
{
class OptionManagerTestAccess
{
public:
    struct Hooks
    {
        OptionManager::OptionCallback added;
        OptionManager::OptionCallback removed;
        OptionManager::OptionCallback limitsChanged;
        OptionManager::OptionCallback postModify[OptionManager::kMaxPostModifyCallbacks];
        bool didRemoveOptions;
    };

    static Hooks Save()
    {
        OptionManager* m = OptionManager::Get();
        Hooks h;
        h.added = m->m_onOptionAdded;
        h.removed = m->m_onOptionRemoved;
        h.limitsChanged = m->m_onOptionLimitsChanged;
        for (int i = 0; i < OptionManager::kMaxPostModifyCallbacks; ++i)
            h.postModify[i] = m->m_onPostModifyCallbacks[i];
        h.didRemoveOptions = m->m_didRemoveOptions;
        return h;
    }
    static void Restore(const Hooks& h)
    {
        OptionManager* m = OptionManager::Get();
        m->m_onOptionAdded = h.added;
        m->m_onOptionRemoved = h.removed;
        m->m_onOptionLimitsChanged = h.limitsChanged;
        for (int i = 0; i < OptionManager::kMaxPostModifyCallbacks; ++i)
            m->m_onPostModifyCallbacks[i] = h.postModify[i];
        m->m_didRemoveOptions = h.didRemoveOptions;
    }
    // WriteOptions refuses (asserts) once any option was removed, which every
    // test-local option does; the tests that write clear the mark first.
    static void ClearDidRemoveOptions() { OptionManager::Get()->m_didRemoveOptions = false; }
    static void ClearUnknownOptions() { OptionManager::Get()->m_unknownOptions.clear(); }
};
} // namespace kiv

namespace kivtest
{
// Records the assertion reports of its scope (answering `answer`, "ignore" by
// default) and counts them by a fragment of their text.
class AssertRecorder : public kiv::test::ScopedAssertRecorder
{
public:
    explicit AssertRecorder(int answer = kiv::kReportIgnore) : kiv::test::ScopedAssertRecorder(answer)
    {
        // Sites silenced for good by earlier tests must speak again here.
        kiv::ResetIgnoredAsserts();
    }
    // Number of reports whose text contains `part`.
    int Count(const std::string& part) const
    {
        int n = 0;
        for (const kiv::test::Report& r : GetAll())
            n += r.m_text.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

// Records the trace output of its scope with the "Options" channel switched on.
class TraceCapture
{
public:
    TraceCapture()
    {
        kiv::TraceLog& log = kiv::OptionManager::Get()->GetLog();
        m_oldEnable = log.GetEnabled();
        log.SetEnabled(kiv::TraceLog::kOn);
    }
    ~TraceCapture() { kiv::OptionManager::Get()->GetLog().SetEnabled(m_oldEnable); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // The non-empty lines written so far, without channel prefix and frame stamp.
    std::vector<std::string> Lines() const
    {
        const std::string text = m_capture.Text();
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size())
        {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line[0] == '[')
            {
                const size_t close = line.find("] ");
                if (close != std::string::npos)
                    line.erase(0, close + 2);
            }
            if (line.compare(0, 3, "<fr") == 0)
            {
                const size_t close = line.find("> ");
                if (close != std::string::npos)
                    line.erase(0, close + 2);
            }
            if (!line.empty())
                lines.push_back(line);
        }
        return lines;
    }
    // True when some line equals `line` exactly.
    bool Has(const std::string& line) const
    {
        for (const std::string& l : Lines())
        {
            if (l == line)
                return true;
        }
        return false;
    }
    void Clear() { m_capture.Clear(); }

private:
    int m_oldEnable;
    kiv::test::ScopedTraceCapture m_capture;
};
} // namespace kivtest
