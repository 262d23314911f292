// The media player component: plays a video or sound file into a display
// window and the machine's shared audio device, and reports the end of play
// as a notification handled in the message loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "framework/app/forms.h"
#include "framework/rtl/exceptions.h"

namespace platform {

class MediaStream;

// Where the player draws its pictures: a window that shows a 0x00RRGGBB
// frame of width x height with its top left at `at` in client pixels.
class VideoDisplay {
public:
    virtual ~VideoDisplay() = default;
    virtual void PresentVideo(Point at, const uint32_t* xrgb, int width, int height) = 0;
};

// The device's failures, with the decoder's own text.
class EMCIDeviceError : public Exception {
public:
    using Exception::Exception;
};

enum TMPNotifyValues { nvSuccessful, nvSuperseded, nvAborted, nvFailure };

// The device chosen from the file at Open; dtAutoSelect while none is open.
enum TMPDeviceTypes { dtAutoSelect, dtAVIVideo, dtDigitalVideo, dtWaveAudio };

class TMediaPlayer : public TComponent {
public:
    explicit TMediaPlayer(TComponent* owner);
    // Closes the device; a notification still pending is dropped.
    ~TMediaPlayer() override;

    std::string FileName;
    bool AutoRewind = true;
    // The button bar, which this player never draws.
    bool Visible = true;
    // nullptr: the pictures are decoded and timed but shown nowhere.
    VideoDisplay* Display = nullptr;
    // Right and bottom exclusive; Open sets it to the video's own size at (0, 0).
    Rect DisplayRect;
    std::function<void(TObject*)> OnNotify;

    // Both apply to the next command only. Without them Play notifies and
    // returns at once, and the other commands neither notify nor return early.
    void SetNotify(bool notify);
    bool Notify() const { return notify_; }
    void SetWait(bool wait);
    bool Wait() const { return wait_; }
    TMPNotifyValues NotifyValue() const { return notifyValue_; }
    TMPDeviceTypes DeviceType() const { return deviceType_; }

    // Opens FileName; throws EMCIDeviceError when it cannot be played. Told
    // not to wait, it opens while the message loop runs and notifies
    // successful or failure when done (so a window closed meanwhile is seen);
    // the other commands wait for such an open first.
    void Open();
    // Plays from the current position to the end of the file; the end is
    // notified through the application's message loop, which drives the play.
    void Play();
    // Stops and closes; a play still waiting for its end is notified aborted.
    void Close();

private:
    struct Command {
        bool notify, wait;
    };
    Command TakeCommand(bool notifyByDefault, bool waitByDefault);
    void Deliver(TMPNotifyValues value);
    void Opened(std::unique_ptr<MediaStream> stream);
    // The open in progress, taken up; it throws what the open threw.
    void FinishOpen();
    void PollOpen();
    void PollPlay();
    void EndPlay(TMPNotifyValues value);

    bool notify_ = false, notifySet_ = false;
    bool wait_ = false, waitSet_ = false;
    TMPNotifyValues notifyValue_ = nvSuccessful;
    TMPDeviceTypes deviceType_ = dtAutoSelect;
    std::string openedFile_;
    std::unique_ptr<MediaStream> stream_;
    std::future<std::unique_ptr<MediaStream>> opening_;
    bool openNotifies_ = false;
    std::atomic<bool> cancelOpen_{false};
    bool playing_ = false;
    Signal<>::Subscription pumping_;
    bool playNotifies_ = false;
    // Notifications posted to the loop reach the player only while it lives.
    std::shared_ptr<TMediaPlayer*> self_;
};

}  // namespace platform
