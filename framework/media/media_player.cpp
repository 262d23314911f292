/*
 * Opens a media file and plays it by polling its stream. Unless told to wait, Open and Play
 * subscribe to the application's pump through pumping_, and the loop's passes carry the work on
 * until PollOpen or EndPlay drops the subscription. Each command first takes its one-shot flags
 * with TakeCommand, and outcomes are posted to the loop by Deliver.
 */
#include "framework/media/media_player.h"

#include <chrono>
#include <string_view>

#include "framework/app/application.h"
#include "framework/media/decoder_client.h"

namespace platform {

namespace {

// How often a play that waits looks at its stream.
constexpr uint32_t kWaitPollMs = 5;

bool IsAviFile(const std::string& path) {
    const char* format = InputFormatOf(path);
    // The null test comes first because a string_view must not be built from a null pointer.
    return format && std::string_view(format) == "avi";
}

}  // namespace

TMediaPlayer::TMediaPlayer(TComponent* owner)
    : TComponent(owner), self_(std::make_shared<TMediaPlayer*>(this)) {}

TMediaPlayer::~TMediaPlayer() {
    // Dropped before Close, so that notifications already posted, and the nvAborted that Close
    // itself may post, find nothing to lock and leave the dying player alone.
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

// Settles one command's flags and clears both marks, so a SetWait(false) meant for Open does not
// carry over to the next Play.
TMediaPlayer::Command TMediaPlayer::TakeCommand(bool notifyByDefault, bool waitByDefault) {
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
        // Set on delivery, not on posting: with nvSuperseded and nvSuccessful both queued, each
        // OnNotify call reads its own value.
        player.notifyValue_ = value;
        if (player.OnNotify) player.OnNotify(&player);
    });
}

void TMediaPlayer::Open() {
    // Taken before Close, which takes a command too and would use up the flags meant for this one.
    const Command c = TakeCommand(false, true);
    Close();
    openedFile_ = FileName;
    if (c.wait) {
        Opened(OpenMediaStream(FileName));
        if (c.notify) Deliver(nvSuccessful);
        return;
    }
    if (!Application) throw EMCIDeviceError("No message loop to open in");
    cancelOpen_ = false;
    // The decoder is acquired and the name copied on the calling thread; the other thread uses the
    // player only for cancelOpen_.
    opening_ = std::async(std::launch::async,
                          [decoder = AcquireMediaDecoder(), file = FileName, this]() mutable {
                              return OpenMediaStream(std::move(decoder), file, &cancelOpen_);
                          });
    openNotifies_ = c.notify;
    pumping_ = Application->OnPump.Subscribe([this] { PollOpen(); });
}

void TMediaPlayer::PollOpen() {
    const std::chrono::milliseconds wait(Machine().BackgroundWaitMs());
    if (opening_.wait_for(wait) != std::future_status::ready) return;
    pumping_.Reset();
    TMPNotifyValues value = nvSuccessful;
    try {
        FinishOpen();
    } catch (const std::exception&) {
        value = nvFailure;
    }
    if (std::exchange(openNotifies_, false)) Deliver(value);
}

void TMediaPlayer::FinishOpen() {
    // get() leaves the future invalid, so a result is taken up once, by PollOpen or by a Play that
    // comes first.
    if (!opening_.valid()) return;
    pumping_.Reset();
    Opened(opening_.get());
}

void TMediaPlayer::Opened(std::unique_ptr<MediaStream> stream) {
    stream_ = std::move(stream);
    if (stream_->HasVideo()) {
        deviceType_ = IsAviFile(FileName) ? dtAVIVideo : dtDigitalVideo;
        const Point size = stream_->VideoSize();
        DisplayRect = {0, 0, size.x, size.y};
    } else {
        deviceType_ = dtWaveAudio;
    }
}

void TMediaPlayer::Play() {
    const Command c = TakeCommand(true, false);
    FinishOpen();
    if (!stream_) throw EMCIDeviceError("No MCI device open");
    if (playing_ && playNotifies_) Deliver(nvSuperseded);
    // From the start again, the decoders kept loaded meanwhile.
    if (stream_->AtEnd() && AutoRewind) stream_ = OpenMediaStream(openedFile_);
    playNotifies_ = c.notify;
    stream_->Start(Machine());
    playing_ = true;
    if (c.wait) {
        while (playing_) {
            PollPlay();
            if (playing_) Machine().SleepMs(kWaitPollMs);
        }
        return;
    }
    if (!Application) throw EMCIDeviceError("No message loop to play in");
    pumping_ = Application->OnPump.Subscribe([this] { PollPlay(); });
    // The first picture now, not a loop's pass later.
    PollPlay();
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
    const Command c = TakeCommand(false, true);
    if (opening_.valid()) {
        // It gives up at its next read, and what it opened goes with it.
        cancelOpen_ = true;
        pumping_.Reset();
        openNotifies_ = false;
        // The opening thread still reads cancelOpen_ in this object, so it has to finish before
        // the player can go.
        opening_.wait();
        opening_ = {};
    }
    if (!stream_) return;
    // Comes before the stream is released, since EndPlay stops it. If both the play and this
    // command notify, nvAborted is posted before nvSuccessful.
    if (playing_) EndPlay(nvAborted);
    stream_.reset();
    deviceType_ = dtAutoSelect;
    if (c.notify) Deliver(nvSuccessful);
}

}  // namespace platform
