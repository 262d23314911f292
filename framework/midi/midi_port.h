// The MIDI output port component: opens the machine's synthesiser, sends
// note messages packed into short-message words, and silences what is still
// sounding when it closes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "framework/app/forms.h"
#include "framework/rtl/exceptions.h"

namespace platform {

class EMidiOutputPort : public Exception {
public:
    using Exception::Exception;
};

class TMidiOutputPort : public TComponent {
public:
    static constexpr int32_t MIDI_MAPPER = -1;

    explicit TMidiOutputPort(TComponent* owner);
    // Closes the port if it is still open.
    ~TMidiOutputPort() override;

    // Stored setting: the output device; -1 the mapper (the machine's synthesiser).
    int32_t PortId = MIDI_MAPPER;

    bool Active() const { return device_ != nullptr; }
    // Opening raises EMidiOutputPort "Unable to open port" when there is no
    // synthesiser; closing silences every note still counted as sounding.
    // Setting the value the port already has does nothing.
    void SetActive(bool active);

    // Nothing is sent while the port is closed.
    void NoteOn(uint8_t channel, uint8_t note, uint8_t velocity);
    void NoteOff(uint8_t channel, uint8_t note, uint8_t velocity);

    // How many note-ons of channel and note are not yet matched by a note-off.
    int32_t Sounding(uint8_t channel, uint8_t note) const;

private:
    void Send(uint8_t status, uint8_t data1, uint8_t data2);
    void Open();
    void Close();

    std::unique_ptr<MidiDevice> device_;
    std::array<std::array<int32_t, 128>, 16> sounding_{};
};

}  // namespace platform
