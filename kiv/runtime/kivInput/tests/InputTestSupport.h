#pragma once
// Shared pieces of the input tests: a hand-advanced input clock, a scripted
// device, and input configurations built in memory.

#include "kivInput/InputClock.h"
#include "kivInput/InputConfig.h"
#include "kivInput/InputDevice.h"
#include "kivInput/InputServices.h"

#include <deque>
#include <string>
#include <vector>

namespace kiv
{
namespace test
{
// The input clock, advanced by the tests (starts at 10 s, so that no time is 0).
class ManualInputClock
{
public:
    ManualInputClock()
    {
        s_micros = 10000000ull;
        INPUT_SetClock(&Read);
    }
    ~ManualInputClock() { INPUT_SetClock(nullptr); }
    void AdvanceMs(uint64 ms) { s_micros += ms * 1000ull; }
    // One 30 Hz frame, rounded to whole milliseconds as the clock reads it.
    void AdvanceFrame() { AdvanceMs(33); }
    static uint64 Read() { return s_micros; }

private:
    static uint64 s_micros;
};

// A temporary folder holding the settings store for the test's life.
class TempSettingsFolder
{
public:
    TempSettingsFolder();
    ~TempSettingsFolder();
    const std::string& Path() const { return m_folder; }
    // Points the settings store at the folder's file again (reloads it).
    void Reload();

private:
    std::string m_folder;
};

// A device whose events the test queues; every read hands out what is queued
// (at most maxEvents, the rest stays for the next read).
class ScriptedDevice : public InputDevice
{
public:
    ScriptedDevice(int buttons, int axes) : m_buttons(buttons), m_axes(axes) {}

    void Button(int index, float value) { m_queue.push_back(InputEvent{InputEvent::kButton, index, 0, value}); }
    void Axis(int index, float value) { m_queue.push_back(InputEvent{InputEvent::kAxis, index, 0, value}); }

    const char* GetName() override { return "Scripted"; }
    bool IsConnected() override { return m_connected; }
    int ReadInputs(InputEvent* out, int maxEvents, bool) override
    {
        ++m_reads;
        int n = 0;
        while (n < maxEvents && !m_queue.empty())
        {
            out[n] = m_queue.front();
            out[n++].timestamp = INPUT_GetTickCount();
            m_queue.pop_front();
        }
        return n;
    }
    uint32 GetTimestamp() override { return INPUT_GetTickCount(); }
    int GetNumButtons() override { return m_buttons; }
    int GetNumAxes() override { return m_axes; }
    void SetDeadZoneMode(int, bool, bool) override {}
    const char* GetButtonName(int) override { return nullptr; }
    const char* GetAxisName(int) override { return nullptr; }
    int GetNumMotors() override { return 0; }
    int GetMotorKind(int) override { return 0; }
    void SetMotorSpeed(int, float) override {}
    void ApplyMotors() override {}

    bool m_connected = true;
    int m_reads = 0;

private:
    int m_buttons;
    int m_axes;
    std::deque<InputEvent> m_queue;
};

// An input configuration assembled in memory. Inputs and actions are added
// first; Finish() fixes the pointers (the vectors must not grow afterwards).
class ConfigBuilder
{
public:
    uint8 AddButtonInput(int button, float minimum = 0.5f, float maximum = 1.0f)
    {
        InputConfigInput in = {};
        in.m_kind = InputConfigInput::kButton;
        in.m_index = uint16(button);
        in.m_min = minimum;
        in.m_max = maximum;
        m_inputs.push_back(in);
        return uint8(m_inputs.size() - 1);
    }
    uint8 AddAxisInput(int axis, float minimum = -1.0f, float maximum = 1.0f)
    {
        InputConfigInput in = {};
        in.m_kind = InputConfigInput::kAxis;
        in.m_index = uint16(axis);
        in.m_min = minimum;
        in.m_max = maximum;
        m_inputs.push_back(in);
        return uint8(m_inputs.size() - 1);
    }
    InputConfigAction& AddAction(int action, uint8 input1, uint8 trigger, int type = 0)
    {
        InputConfigAction a = {};
        a.m_action = action;
        a.m_type = uint8(type);
        a.m_input1 = input1;
        a.m_input2 = kInputNoInput;
        a.m_trigger = trigger;
        a.m_responseCurve = -1;
        m_actions.push_back(a);
        m_extra.emplace_back();
        return m_actions.back();
    }
    // An extra part of the last action.
    InputConfigPart& AddPart(uint8 input1, uint8 compare, int minDelay = 0, int window = 0)
    {
        InputConfigPart p = {};
        p.m_input1 = input1;
        p.m_input2 = kInputNoInput;
        p.m_compare = compare;
        p.m_minDelay = minDelay;
        p.m_window = window;
        m_extra.back().push_back(p);
        return m_extra.back().back();
    }
    const InputConfig* Finish()
    {
        for (size_t i = 0; i < m_actions.size(); ++i)
        {
            m_actions[i].m_numExtraParts = uint16(m_extra[i].size());
            m_actions[i].m_extraParts = m_extra[i].empty() ? nullptr : m_extra[i].data();
        }
        m_config.m_numActions = uint32(m_actions.size());
        m_config.m_actions = m_actions.data();
        m_config.m_inputs = m_inputs.data();
        return &m_config;
    }

private:
    std::vector<InputConfigInput> m_inputs;
    std::vector<InputConfigAction> m_actions;
    std::vector<std::vector<InputConfigPart>> m_extra;
    InputConfig m_config = {};
};

// The game's records as the tests want them, registered for the fixture's life.
class FakeGameData : public IInputGameData
{
public:
    FakeGameData() { INPUT_SetGameData(this); }
    ~FakeGameData() { INPUT_SetGameData(nullptr); }
    const InputConfig* const* GetInputConfigs() override { return m_configs; }
    uint32 GetStickResponseTableId() override { return m_stickTableId; }
    float GetTimeMult() override { return m_timeMult; }

    const InputConfig* m_configs[NUM_INPUTCONFIGS] = {};
    uint32 m_stickTableId = 0;
    float m_timeMult = 1.0f;
};
} // namespace test
} // namespace kiv
