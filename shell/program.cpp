#include "shell/program.h"

#include "input/winmouse2.h"
#include "platform/app/application.h"
#include "platform/app/events.h"
#include "platform/app/winapi.h"
#include "platform/dialogs/message_box.h"
#include "platform/rtl/file_io.h"
#include "unit1/Form1.h"

namespace shell {

namespace {
// All floating-point exceptions masked, extended precision, round to nearest.
constexpr uint16_t kControlWord = 0x133F;
}  // namespace

int RunProgram() {
    platform::Set8087CW(kControlWord);
    platform::rtl::IgnoreFileSizeSignal();
    platform::SetMessageBox(platform::RunMessageBox);
    {
        platform::TApplication application;
        platform::Application = &application;
        application.Initialize();
        application.CreateForm(Unit1::Form1);
        platform::Set8087CW(kControlWord);
        application.Run();
        // The application's forms are destroyed as it goes.
    }
    platform::Application = nullptr;
    Unit1::Form1 = nullptr;
    // The input layer's finalization: the pointer goes free at program end.
    winmouse2::Finalize();
    platform::Events().Reset();
    platform::SetMessageBox(nullptr);
    return 0;
}

}  // namespace shell
