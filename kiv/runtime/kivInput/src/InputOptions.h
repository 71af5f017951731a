#pragma once
// The input module's options (registered at static initialisation). The code
// that owns an option reads its value here.

#include "kivSys/Option.h"

namespace kiv
{
struct InputOptionSet
{
    // Action mapper.
    Option<bool> m_noDebugInputs{"Input/No Debug Inputs", false};
    Option<bool> m_showInputActions{"Input/Show Input Actions Onscreen", false};
    Option<bool> m_showConfigActions{"Input/Show Config Actions Onscreen", false};
    Option<bool> m_showAnalogsAtZero{"Input/kivInput/Action/Show Action Analogs At Zero", false};
    Option<bool> m_showActionsOn{"Input/kivInput/Action/Show Actions 'on' (not just requested)", false};
    Option<bool> m_showPriorityConflicts{"Input/kivInput/Action/Show Action Priority Conflicts", false};
    Option<bool> m_showCurveTranslations{"Input/kivInput/Action/Show Action Analog Curve Translations", false};
    Option<bool> m_showComboProgress{"Input/kivInput/Action/Show Combo Progress", false};
    Option<int> m_onlyAction{"Input/kivInput/Only Show Specific Action #", -1};
    Option<bool> m_showDisabled{"Input/Show and Log Actions: Disabled Actions", false};
    Option<bool> m_showForced{"Input/Show and Log Actions: Forced Actions", false};
    Option<int> m_outputFilter{"Input/Show and Log Actions: Output Filter", 0};
    Option<bool> m_enableTestActions{"Input/Enable Test Actions", false};

    // Stick filters.
    Option<bool> m_showStickFiltering{"Input/kivInput/Show Stick Filtering Debugs", false};
    Option<float> m_stickDebugScale{"Input/kivInput/Stick Filtering/Scale of Stick Filtering Debug", 15.0f};
    Option<bool> m_showOrientationRings{"Input/kivInput/Stick Filtering/Show Orientation Rings", false};
    Option<bool> m_showOrientationAxes{"Input/kivInput/Stick Filtering/Show Orientation Axes", false};
    Option<bool> m_showRawStick{"Input/kivInput/Stick Filtering/Show Raw Stick Direction", false};
    Option<bool> m_showStickComponents{"Input/kivInput/Stick Filtering/Show Stick Direction Components", false};
    Option<bool> m_showMappingPlanes{"Input/kivInput/Stick Filtering/Show Stick Mapping Planes", false};
    Option<bool> m_showContextualInputs{"Input/kivInput/Stick Filtering/Show Contextual Stick Direction, Inputs (light blue)", false};
    Option<bool> m_showContextualConverted{"Input/kivInput/Stick Filtering/Show Contextual Stick Direction, Converted (light gray)", false};
    Option<bool> m_showStickText{"Input/kivInput/Stick Filtering/Show Stick Filtering Text", false};
    Option<bool> m_showContextualText{"Input/kivInput/Stick Filtering/Show Contextual Stick On-Screen Text", false};
    Option<int> m_specificFilter{"Input/kivInput/Stick Filtering/Show Specific Camera Filter", -1};
    Option<bool> m_lockSticks{"Input/kivInput/Stick Filtering/Lock Sticks to Debug without Moving", false};

    // Force feedback.
    Option<bool> m_disableVibration{"Input/Disable Vibration", false};
    Option<bool> m_debugVibration{"Input/Debug Vibration", false};

    InputOptionSet();
};

// The options, built at static initialisation (or first use).
InputOptionSet& InputOptions();
} // namespace kiv
