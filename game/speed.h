// The speed menu and the speed label beside the board.
#pragma once

#include <cstdint>
#include <string>

namespace Unit1 {

void ChooseSpeed(int32_t& CueDelay, int32_t& AnswerLimit, std::string& SpeedTag);
void DrawSpeedLabel(int32_t delay);

}  // namespace Unit1
