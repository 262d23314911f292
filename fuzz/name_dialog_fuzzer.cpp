// The name dialog under any sequence of typed text, keys, clicks, close
// requests and redraws: the field never holds more than 255 characters, its
// value is one Windows-1252 byte per character, and a closed dialog stays as
// it was closed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "framework/dialogs/dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using platform::TInputDialog;
    FuzzedDataProvider input(data, size);
    TInputDialog dialog("Morvane", "You achieved a high score! Please,enter your name:", " ",
                        {640, 480});
    bool drawn = false;
    while (input.remaining_bytes() > 0) {
        const auto before = dialog.GetState();
        const std::string valueBefore = dialog.Value();
        // Around the dialog, so that clicks fall on its buttons, its field and beside it.
        const auto point = [&] {
            return platform::Point{input.ConsumeIntegralInRange(140, 500),
                                   input.ConsumeIntegralInRange(170, 320)};
        };
        switch (input.ConsumeIntegralInRange(0, 5)) {
            case 0:
                dialog.TypeText(input.ConsumeRandomLengthString(64));
                break;
            case 1:
                dialog.PressKey(input.ConsumeIntegral<uint8_t>());
                break;
            case 2:
                dialog.ButtonDown(point());
                break;
            case 3:
                dialog.ButtonUp(point());
                break;
            case 4:
                dialog.CloseRequest();
                break;
            case 5:
                // Drawing is slow beside the rest: once per input at most.
                if (!std::exchange(drawn, true)) static_cast<void>(dialog.Render());
                break;
        }
        const std::string value = dialog.Value();
        if (dialog.Length() > TInputDialog::kMaxLength || value.size() != dialog.Length())
            std::abort();
        if (before != TInputDialog::State::Open &&
            (dialog.GetState() != before || value != valueBefore))
            std::abort();
    }
    return 0;
}
