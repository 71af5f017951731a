#include "testsupport/AssertRecorder.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace kiv
{
namespace test
{
RecordingShell::RecordingShell(int defaultAnswer) : m_defaultAnswer(defaultAnswer)
{
}

int RecordingShell::ReportError(const char* text, int kind)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_reports.push_back(Report{text ? text : "", kind});
    if (m_answers.empty())
        return m_defaultAnswer;
    int answer = m_answers.front();
    m_answers.erase(m_answers.begin());
    return answer;
}

void RecordingShell::SetDefaultAnswer(int answer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_defaultAnswer = answer;
}

void RecordingShell::QueueAnswer(int answer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_answers.push_back(answer);
}

size_t RecordingShell::Count() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_reports.size();
}

Report RecordingShell::Get(size_t index) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return index < m_reports.size() ? m_reports[index] : Report{"", -1};
}

std::vector<Report> RecordingShell::GetAll() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_reports;
}

bool RecordingShell::Contains(const char* fragment) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const Report& report : m_reports)
    {
        if (report.m_text.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

void RecordingShell::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_reports.clear();
    m_answers.clear();
}

ScopedAssertRecorder::ScopedAssertRecorder(int defaultAnswer) : RecordingShell(defaultAnswer), m_previous(g_pGameShell)
{
    g_pGameShell = this;
}

ScopedAssertRecorder::~ScopedAssertRecorder()
{
    g_pGameShell = m_previous;
}

int FailingShell::ReportError(const char* text, int kind)
{
    ADD_FAILURE() << "unexpected " << (kind == kiv::kAssertFatal ? "fatal error" : "assertion") << ":\n"
                  << (text ? text : "");
    return kReportIgnore;
}

void RecordingTraceBackend::Write(const char* text)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_text += text;
}

std::string RecordingTraceBackend::Text() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_text;
}

void RecordingTraceBackend::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_text.clear();
}

ScopedTraceCapture::ScopedTraceCapture()
    : m_previous(TraceDetachBackend()), m_backend(KIV_NEW(RecordingTraceBackend, kMemTagDebug))
{
    TraceSetBackend(m_backend);
}

ScopedTraceCapture::~ScopedTraceCapture()
{
    TraceSetBackend(m_previous); // deletes the recording back-end
}

void InstallTestDefaults()
{
    static FailingShell s_failingShell;
    g_pGameShell = &s_failingShell;

    const char* show = std::getenv("KIV_TEST_TRACE");
    if (!show || std::strcmp(show, "1") != 0)
        TraceSetBackend(KIV_NEW(QuietTraceBackend, kMemTagDebug));
}
} // namespace test
} // namespace kiv
