#include "shell/program.h"

#include "framework/app/application.h"
#include "framework/app/events.h"
#include "framework/app/winapi.h"
#include "framework/dialogs/message_box.h"
#include "framework/rtl/exceptions.h"
#include "framework/rtl/file_io.h"
#include "input/winmouse2.h"
#include "shell/data_folder.h"
#include "unit1/Form1.h"

namespace shell {

namespace {
// All floating-point exceptions masked, extended precision, round to nearest.
constexpr uint16_t kControlWord = 0x133F;
}  // namespace

int RunProgram(bool inDataFolder) {
    platform::Set8087CW(kControlWord);
    platform::rtl::IgnoreFileSizeSignal();
    platform::SetMessageBox(platform::RunMessageBox);
    int status = 0;
    {
        platform::TApplication application;
        platform::Application = &application;
        application.Initialize();
        if (inDataFolder) {
            try {
                EnterDataFolder();
            } catch (const platform::Exception& e) {
                application.ShowException(e);
                status = 1;
            }
        }
        if (status == 0) {
            application.CreateForm(Unit1::Form1);
            platform::Set8087CW(kControlWord);
            application.Run();
        }
        // The application's forms are destroyed as it goes.
    }
    EndProgram();
    return status;
}

void EndProgram() {
    platform::Application = nullptr;
    Unit1::Form1 = nullptr;
    // The input layer's finalization: the pointer goes free at program end.
    winmouse2::Finalize();
    platform::Events().Reset();
    platform::SetMessageBox(nullptr);
}

}  // namespace shell
