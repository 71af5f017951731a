#pragma once
// Test fixtures for assertions and trace output.
//
// Every test executable starts with a shell that turns any assertion into a
// failure of the running test (with the report text) and lets the program go
// on, and with trace output discarded (set KIV_TEST_TRACE=1 to see it). A test
// that expects assertions installs a recorder for its scope:
//
//   kiv::test::ScopedAssertRecorder asserts;          // answers "Ignore"
//   DoSomethingBad();
//   ASSERT_EQ(1u, asserts.Count());
//   EXPECT_TRUE(asserts.Contains("index < size"));
//
// and one that checks trace lines captures them:
//
//   kiv::test::ScopedTraceCapture trace;
//   kiv::TraceLogPrintf(log.GetIndex(), "x=%d", 1);
//   EXPECT_EQ("[Mine] <fr000000> x=1\n", trace.Text());

#include "kivSys/GameShell.h"
#include "kivSys/TraceBackend.h"

#include <mutex>
#include <string>
#include <vector>

namespace kiv
{
namespace test
{
struct Report
{
    std::string m_text;
    int m_kind;
};

// A shell that records every report and answers with queued answers, then
// with its default answer. Thread-safe.
class RecordingShell : public GameShell
{
public:
    explicit RecordingShell(int defaultAnswer = kReportIgnore);

    int ReportError(const char* text, int kind) override;

    void SetDefaultAnswer(int answer);
    // The next report gets `answer` (answers queue up in order).
    void QueueAnswer(int answer);

    size_t Count() const;
    Report Get(size_t index) const;
    std::vector<Report> GetAll() const;
    // True when some report's text contains `fragment`.
    bool Contains(const char* fragment) const;
    void Clear();

private:
    mutable std::mutex m_lock;
    std::vector<Report> m_reports;
    std::vector<int> m_answers;
    int m_defaultAnswer;
};

// A RecordingShell installed as g_pGameShell for its lifetime; the shell
// before it is restored on destruction.
class ScopedAssertRecorder : public RecordingShell
{
public:
    explicit ScopedAssertRecorder(int defaultAnswer = kReportIgnore);
    ~ScopedAssertRecorder() override;

private:
    GameShell* m_previous;
};

// The shell every test starts with: an assertion fails the running test with
// the report text, then the program goes on ("Ignore").
class FailingShell : public GameShell
{
public:
    int ReportError(const char* text, int kind) override;
};

// Collects everything written. Thread-safe.
class RecordingTraceBackend : public TraceBackend
{
public:
    void Write(const char* text) override;
    std::string Text() const;
    void Clear();

private:
    mutable std::mutex m_lock;
    std::string m_text;
};

// Discards everything written.
class QuietTraceBackend : public TraceBackend
{
public:
    void Write(const char*) override {}
};

// Installs a RecordingTraceBackend for its lifetime; the back-end before it
// is put back on destruction.
class ScopedTraceCapture
{
public:
    ScopedTraceCapture();
    ~ScopedTraceCapture();
    ScopedTraceCapture(const ScopedTraceCapture&) = delete;
    ScopedTraceCapture& operator=(const ScopedTraceCapture&) = delete;

    std::string Text() const { return m_backend->Text(); }
    void Clear() { m_backend->Clear(); }

private:
    TraceBackend* m_previous;
    RecordingTraceBackend* m_backend;
};

// Installs the defaults described at the top (TestMain calls it).
void InstallTestDefaults();
} // namespace test
} // namespace kiv
