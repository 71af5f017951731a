#include "kivInput/InputServices.h"

namespace kiv
{
namespace
{
IInputGameData* s_inputGameData = nullptr;
IInputPlayers* s_inputPlayers = nullptr;
IInputUI* s_inputUI = nullptr;
} // namespace

void INPUT_SetGameData(IInputGameData* data)
{
    s_inputGameData = data;
}

IInputGameData* INPUT_GetGameData()
{
    return s_inputGameData;
}

void INPUT_SetPlayers(IInputPlayers* players)
{
    s_inputPlayers = players;
}

IInputPlayers* INPUT_GetPlayers()
{
    return s_inputPlayers;
}

void INPUT_SetUI(IInputUI* ui)
{
    s_inputUI = ui;
}

IInputUI* INPUT_GetUI()
{
    return s_inputUI;
}
} // namespace kiv
