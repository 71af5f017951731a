#pragma once
// kiv::PCRawKeyBoard: the keyboard as an input device (a singleton). The
// window hands it every SDL event before handling it; it keeps one byte per
// virtual-key code and per key index (PCKeyTable.h) and reports 257 buttons,
// one per key index, whenever it is read. Its first input after pad use
// switches the game to keyboard-and-mouse mode. Main thread only.

#include "kivInput/InputDevice.h"

union SDL_Event;

namespace kiv
{
class IPCNextInputReceiver;

class PCRawKeyBoard : public InputDevice
{
public:
    enum
    {
        kNumKeys = 257,
        kVirtualNumpadEnter = 256,
    };

    // Asserts "s_pInstance == 0" and keeps the first keyboard.
    static PCRawKeyBoard* Create();
    static void Destroy();
    static PCRawKeyBoard* Get() { return s_pInstance; }

    // Every window event: focus changes release every key; key events set or
    // clear the key (Alt+Tab and Alt+Enter belong to the system).
    void HandleMessage(const SDL_Event& event);

    void SetReceiver(IPCNextInputReceiver* receiver) { m_receiver = receiver; }
    bool IsKeyDown(int keyIndex) const { return keyIndex >= 0 && keyIndex < kNumKeys && m_keys[keyIndex]; }
    bool IsVirtualKeyDown(int vk) const { return vk >= 0 && vk < kNumKeys && m_virtualKeys[vk]; }

    const char* GetName() override { return "Keyboard"; }
    bool IsConnected() override { return false; } // read through the combination device only
    int ReadInputs(InputEvent* out, int maxEvents, bool fullState) override;
    uint32 GetTimestamp() override;
    int GetNumButtons() override { return kNumKeys; }
    int GetNumAxes() override { return 0; }
    void SetDeadZoneMode(int, bool, bool) override {}
    const char* GetButtonName(int button) override;
    const char* GetAxisName(int) override { return nullptr; }
    int GetNumMotors() override { return 0; }
    int GetMotorKind(int) override { return 0; }
    void SetMotorSpeed(int, float) override {}
    void ApplyMotors() override {}

    // Use Create and Destroy (public for the engine's allocation helpers).
    PCRawKeyBoard();
    ~PCRawKeyBoard() override;

private:

    static PCRawKeyBoard* s_pInstance;
    IPCNextInputReceiver* m_receiver;
    uint8 m_virtualKeys[kNumKeys];
    uint8 m_keys[kNumKeys];
};
} // namespace kiv
