#pragma once
// Shared pieces of the job-system tests: a scope that runs the job system with a
// given number of workers (0: chains run inline), option switches that restore
// themselves, and a job that blocks its worker until released.

#include "kivMulticore/Job.h"
#include "kivMulticore/JobSystem.h"
#include "kivSys/Option.h"
#include "kivSys/OptionManager.h"

#include <gtest/gtest.h>

#include <atomic>

namespace kiv
{
namespace test
{
// Starts `workers` workers (none for 0) and shuts them down at the end.
class JobSystemScope
{
public:
    explicit JobSystemScope(uint32 workers) : m_started(workers != 0)
    {
        if (m_started)
        {
            EXPECT_EQ(1, JobSystem::Init(workers));
        }
    }
    ~JobSystemScope()
    {
        if (m_started)
            JobSystem::Shutdown();
    }

private:
    bool m_started;
};

// Sets a registered option for the scope, then puts the old value back.
template <class T>
class ScopedOption
{
public:
    ScopedOption(const char* name, T value)
        : m_option(static_cast<Option<T>*>(OptionManager::Get()->FindOptionByName(name)))
    {
        EXPECT_NE(nullptr, m_option) << name;
        if (m_option)
        {
            m_old = m_option->Get();
            m_option->Set(value);
        }
    }
    ~ScopedOption()
    {
        if (m_option)
            m_option->Set(m_old);
    }

private:
    Option<T>* m_option;
    T m_old{};
};

// A job that holds its worker until Release: lets a test know that every
// worker is busy.
class Blocker
{
public:
    Job MakeJob()
    {
        Job job;
        job.m_entry = &Entry;
        job.AddUserData(uint64(reinterpret_cast<uintptr_t>(this)));
        return job;
    }
    void WaitUntilRunning() const
    {
        while (!m_running.load())
        {
        }
    }
    void Release() { m_released.store(true); }

private:
    static void Entry(const Job* job)
    {
        Blocker* self = reinterpret_cast<Blocker*>(uintptr_t(job->m_slots[Job::kMaxInputSourcesAndUserData - 1].m_userData));
        self->m_running.store(true);
        while (!self->m_released.load())
        {
        }
    }

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_released{false};
};
} // namespace test
} // namespace kiv
