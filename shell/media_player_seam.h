// The intro's media player until the decoding one is built: it knows no
// format yet, so every open fails the way the real device reports a file it
// cannot play, and the intro takes its failure path.
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/exceptions.h"
#include "platform/app/forms.h"

namespace platform {

class EMCIDeviceError : public Exception {
public:
    using Exception::Exception;
};

// How the play command ended, as the device reports it.
enum TMPNotifyValues { nvSuccessful, nvSuperseded, nvAborted, nvFailure };

class TMediaPlayer : public TComponent {
public:
    using TComponent::TComponent;

    std::string FileName;
    bool AutoRewind = true;
    bool Visible = true;
    TForm* Display = nullptr;
    Rect DisplayRect;
    bool Wait = true;
    bool Notify = false;
    TMPNotifyValues NotifyValue = nvSuccessful;
    std::function<void(TObject*)> OnNotify;

    // Throws EMCIDeviceError with the device's text.
    void Open();
    void Play() {}
    void Close() {}
};

}  // namespace platform
