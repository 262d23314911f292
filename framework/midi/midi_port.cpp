/*
 * Drives the machine's synthesiser with packed note messages. Every message goes through Send,
 * which also keeps the count of unmatched note-ons per channel and note; Close works through those
 * counts to release what still sounds.
 */
#include "framework/midi/midi_port.h"

namespace platform {

namespace {

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;

}  // namespace

TMidiOutputPort::TMidiOutputPort(TComponent* owner) : TComponent(owner) {}

TMidiOutputPort::~TMidiOutputPort() {
    Close();
}

void TMidiOutputPort::SetActive(bool active) {
    if (active == Active()) return;
    if (active)
        Open();
    else
        Close();
}

void TMidiOutputPort::Open() {
    // There is one synthesiser; every PortId reaches it as the mapper would.
    try {
        device_ = Machine().OpenMidi();
    } catch (const SystemError& e) {
        throw EMidiOutputPort("Unable to open port", e.what());
    }
    if (!device_)
        throw EMidiOutputPort("Unable to open port", "The machine has no MIDI synthesiser");
    sounding_ = {};
}

void TMidiOutputPort::Close() {
    if (!device_) return;
    // Each Send lowers the count by one, which ends the inner loop. It needs device_ still set:
    // without a device Send returns before counting.
    for (uint8_t channel = 0; channel < 16; ++channel)
        for (uint8_t note = 0; note < 128; ++note)
            while (sounding_[channel][note] > 0)
                Send(static_cast<uint8_t>(kNoteOff + channel), note, 0);
    device_->Reset();
    device_.reset();
}

void TMidiOutputPort::NoteOn(uint8_t channel, uint8_t note, uint8_t velocity) {
    Send(static_cast<uint8_t>(kNoteOn + channel), note, velocity);
}

void TMidiOutputPort::NoteOff(uint8_t channel, uint8_t note, uint8_t velocity) {
    Send(static_cast<uint8_t>(kNoteOff + channel), note, velocity);
}

int32_t TMidiOutputPort::Sounding(uint8_t channel, uint8_t note) const {
    return channel < 16 && note < 128 ? sounding_[channel][note] : 0;
}

void TMidiOutputPort::Send(uint8_t status, uint8_t data1, uint8_t data2) {
    if (!device_) return;
    // Status goes in the low byte: note 60 at velocity 100 on channel 2 gives 0x92, 0x3C, 0x64,
    // packed as 0x643C92.
    device_->ShortMsg(uint32_t{status} | uint32_t{data1} << 8 | uint32_t{data2} << 16);
    const uint8_t kind = status & 0xF0;
    const uint8_t channel = status & 0x0F;
    if ((kind != kNoteOn && kind != kNoteOff) || data1 >= 128) return;
    int32_t& count = sounding_[channel][data1];
    // A note-on with velocity 0 is a note-off in MIDI. A note-off with nothing counted leaves the
    // count at zero.
    if (kind == kNoteOn && data2 > 0)
        ++count;
    else if (count > 0)
        --count;
}

}  // namespace platform
