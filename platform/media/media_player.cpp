/*
 * Plays one media file at a time in the manner of an MCI device: Open makes the stream, Play
 * starts it, and PollPlay drives it until it ends, fails or is closed. The polls come from the
 * application's pump, or from a loop inside Play when the command waits. However a play finishes,
 * EndPlay stops the stream and reports the outcome. Notifications go through the application's
 * Post instead of calling OnNotify directly.
 */
#include "platform/media/media_player.h"

#include <cctype>

#include "platform/app/application.h"
#include "platform/media/media_decoder.h"

namespace platform {

namespace {

// How often a play that waits looks at its stream.
constexpr uint32_t kWaitPollMs = 5;

bool IsAviFile(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "avi";
}

}  // namespace

TMediaPlayer::TMediaPlayer(TComponent* owner)
    : TComponent(owner), self_(std::make_shared<TMediaPlayer*>(this)) {}

TMediaPlayer::~TMediaPlayer() {
    // Dropped before Close, so that notifications already posted, and the nvAborted that Close may
    // still post, find the weak pointer expired and never touch the player.
    self_.reset();
    Close();
}

void TMediaPlayer::SetNotify(bool notify) {
    notify_ = notify;
    notifySet_ = true;
}

void TMediaPlayer::SetWait(bool wait) {
    wait_ = wait;
    waitSet_ = true;
}

TMediaPlayer::Command TMediaPlayer::TakeCommand(bool notifyByDefault, bool waitByDefault) {
    // An explicit setting beats the default for one command only: after SetWait(true) the next
    // Play blocks, and the one after it returns at once.
    const Command c{notifySet_ ? notify_ : notifyByDefault, waitSet_ ? wait_ : waitByDefault};
    notifySet_ = waitSet_ = false;
    return c;
}

void TMediaPlayer::Deliver(TMPNotifyValues value) {
    if (!Application) return;
    Application->Post([weak = std::weak_ptr<TMediaPlayer*>(self_), value] {
        const auto self = weak.lock();
        if (!self) return;
        TMediaPlayer& player = **self;
        player.notifyValue_ = value;
        if (player.OnNotify) player.OnNotify(&player);
    });
}

void TMediaPlayer::Open() {
    // Taken before Close, which takes a command itself and would use up the settings meant for
    // Open.
    const Command c = TakeCommand(false, true);
    Close();
    stream_ = OpenMediaStream(FileName);
    openedFile_ = FileName;
    if (stream_->HasVideo()) {
        deviceType_ = IsAviFile(FileName) ? dtAVIVideo : dtDigitalVideo;
        const Point size = stream_->VideoSize();
        DisplayRect = {0, 0, size.x, size.y};
    } else {
        deviceType_ = dtWaveAudio;
    }
    if (c.notify) Deliver(nvSuccessful);
}

void TMediaPlayer::Play() {
    const Command c = TakeCommand(true, false);
    if (!stream_) throw EMCIDeviceError("No MCI device open");
    // Must come before playNotifies_ is overwritten below, as it still tells whether the earlier
    // play wanted a notification.
    if (playing_ && playNotifies_) Deliver(nvSuperseded);
    // From the start again, the decoders kept loaded meanwhile.
    if (stream_->AtEnd() && AutoRewind) stream_ = OpenMediaStream(openedFile_);
    playNotifies_ = c.notify;
    playing_ = true;
    stream_->Start(Machine());
    if (c.wait) {
        while (playing_) {
            PollPlay();
            if (playing_) Machine().SleepMs(kWaitPollMs);
        }
        return;
    }
    if (!Application) throw EMCIDeviceError("No message loop to play in");
    pumping_ = Application->OnPump.Subscribe([this] { PollPlay(); });
}

void TMediaPlayer::PollPlay() {
    try {
        if (!stream_->Poll(Display, DisplayRect)) EndPlay(nvSuccessful);
    } catch (const std::exception&) {
        EndPlay(nvFailure);
    }
}

void TMediaPlayer::EndPlay(TMPNotifyValues value) {
    pumping_.Reset();
    if (stream_) stream_->Stop();
    playing_ = false;
    if (playNotifies_) Deliver(value);
    playNotifies_ = false;
}

void TMediaPlayer::Close() {
    // Taken even when nothing is open, so that the settings do not carry over to a later command.
    const Command c = TakeCommand(false, true);
    if (!stream_) return;
    if (playing_) EndPlay(nvAborted);
    stream_.reset();
    deviceType_ = dtAutoSelect;
    if (c.notify) Deliver(nvSuccessful);
}

}  // namespace platform
