// The system calls the game was written against, over the machine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/app/forms.h"

namespace platform {

void Sleep(uint32_t ms);
// The multimedia timer's millisecond count.
uint32_t timeGetTime();
void timeBeginPeriod(uint32_t ms);
void timeEndPeriod(uint32_t ms);

inline constexpr int IDOK = 1;

// A modal message box; returns IDOK once dismissed. Shown by the box the
// program set with SetMessageBox; without one the text goes to the standard error.
int MessageBox(HWND owner, const std::string& text, const std::string& caption, uint32_t flags);
// The message box of a layer above this one (our drawn box, framework/dialogs);
// nullptr takes it away.
using MessageBoxFunction =
    std::function<void(const std::string& text, const std::string& caption, uint32_t flags)>;
void SetMessageBox(MessageBoxFunction show);

// Sets the x87 control word (clearing pending exception flags first); does
// nothing on processors without one.
void Set8087CW(uint16_t controlWord);
uint16_t Get8087CW();

}  // namespace platform
