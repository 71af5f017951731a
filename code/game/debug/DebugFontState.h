#pragma once
// Keeps the debug font's origin, scale, cursor and colour for the length of a
// scope and puts them back at its end, so a display can change them freely.

#include "kivSys/DebugFont.h"

class DebugFontState
{
public:
    DebugFontState()
    {
        kiv::Font::GetOrigin(m_ox, m_oy);
        kiv::Font::GetScale(m_sx, m_sy);
        kiv::Font::GetCursor(m_cx, m_cy);
        m_colour = kiv::Font::GetColor();
    }
    ~DebugFontState()
    {
        kiv::Font::SetOrigin(m_ox, m_oy);
        kiv::Font::SetScale(m_sx, m_sy);
        kiv::Font::SetCursor(m_cx, m_cy);
        kiv::Font::SetColor(m_colour);
    }
    DebugFontState(const DebugFontState&) = delete;
    DebugFontState& operator=(const DebugFontState&) = delete;

private:
    float m_ox, m_oy, m_sx, m_sy, m_cx, m_cy;
    kiv::uint32 m_colour;
};
