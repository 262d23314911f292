// The one shared audio device: opened by its first user, each source
// rendering into it, closed once nothing uses it.
#include <SDL.h>

#include <algorithm>
#include <string>

#include "machines/sdl/sdl_system.h"
#include "machines/sdl/sdl_system_parts.h"

namespace platform {

namespace {

// Through PipeWire's own interface the server takes the short period the
// device asks for (its 256 frames); through its PulseAudio one SDL's stream
// gets the server's default, several times longer. Where no PipeWire
// runs, SDL's own order follows; a driver the user names always wins.
bool InitAudio() {
    if (!SDL_GetHint(SDL_HINT_AUDIODRIVER)) {
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "pipewire");
        const bool pipewire = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (pipewire) return true;
    }
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

}  // namespace

void SdlSystem::AudioCallback(void* user, uint8_t* stream, int len) {
    // SDL raises the priority of the audio threads it makes; PipeWire's
    // interface calls back on a thread of PipeWire's left at the normal one,
    // which a busy processor wakes late for the server's short period (a gap
    // of silence at the sink). Raised as SDL raises its own, once per thread.
    static thread_local bool raised = false;
    if (!raised) {
        raised = true;
        SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
    }
    auto* self = static_cast<SdlSystem*>(user);
    auto* out = reinterpret_cast<float*>(stream);
    const int frames = len / int(2 * sizeof(float));
    std::fill(out, out + 2 * frames, 0.0f);
    // Every source asleep (the game's synthesiser, mostly): silence alone
    // until the audio lock is next taken, as any change to a source takes it.
    if (self->sources_.empty() || self->sourcesAsleep_) return;
    // The first source renders straight into the silence.
    self->sources_.front()->Render(out, frames);
    bool asleep = self->sources_.front()->Asleep();
    float* tmp = self->scratch_.data();
    const bool room = self->scratch_.size() >= size_t(2 * frames);  // never short: sized at open
    for (size_t s = 1; room && s < self->sources_.size(); ++s) {
        std::fill(tmp, tmp + 2 * frames, 0.0f);
        self->sources_[s]->Render(tmp, frames);
        asleep = asleep && self->sources_[s]->Asleep();
        for (int i = 0; i < 2 * frames; ++i) out[i] += tmp[i];
    }
    self->sourcesAsleep_ = asleep && (room || self->sources_.size() == 1);
}

bool SdlSystem::AttachAudio(AudioSource* source, int& sampleRate) {
    if (!source) return false;
    if (!audio_) {
        if (!InitAudio()) {
            audioFailure_ = std::string("SDL found no sound driver: ") + SDL_GetError();
            return false;
        }
        SDL_AudioSpec want{};
        want.freq = kAudioRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 256;
        want.callback = &SdlSystem::AudioCallback;
        want.userdata = this;
        SDL_AudioSpec have{};
        const SDL_AudioDeviceID id =
            SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        if (!id) {
            const char* driver = SDL_GetCurrentAudioDriver();
            audioFailure_ = std::string("The default sound device of SDL's ") +
                            (driver ? driver : "") + " driver cannot be opened: " + SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        audio_ = sdl::AudioDevice(id);
        // The callback may be asked for more than it was promised; keep room.
        scratch_.assign(size_t(std::max<int>(have.samples, 256)) * 2 * 4, 0.0f);
        audioRate_ = have.freq;
        SDL_PauseAudioDevice(id, 0);
    }
    SDL_LockAudioDevice(audio_.id());
    sourcesAsleep_ = false;
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) {
        sources_.push_back(source);
    }
    SDL_UnlockAudioDevice(audio_.id());
    sampleRate = audioRate_;
    return true;
}

void SdlSystem::DetachAudio(AudioSource* source) {
    if (!audio_) return;
    SDL_LockAudioDevice(audio_.id());
    sourcesAsleep_ = false;
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
    SDL_UnlockAudioDevice(audio_.id());
    // At the latest, the intro's sound hands the device over to it.
    PrepareMidi();
    CloseAudioIfUnused();
}

void SdlSystem::CloseAudioIfUnused() {
    // Closing waits for the audio thread, which needs the lock: not while it is
    // held. The prepared synthesiser takes the device over from the intro, so
    // it stays open for it rather than closing and opening again in between.
    if (sources_.empty() && audioLockDepth_ == 0 && !midi_) audio_.Close();
}

void SdlSystem::LockAudio() {
    if (!audio_) return;
    SDL_LockAudioDevice(audio_.id());
    sourcesAsleep_ = false;
    ++audioLockDepth_;
}

void SdlSystem::UnlockAudio() {
    if (!audio_ || audioLockDepth_ == 0) return;
    --audioLockDepth_;
    SDL_UnlockAudioDevice(audio_.id());
    CloseAudioIfUnused();
}

}  // namespace platform
