// The main window as the units reach it: the full-screen display, the MIDI
// port and the image list, and the handlers that bring up the game and take it
// down. The shell makes the window and its components (FormCreate, FormClose);
// the game's handlers (DXDraw1Initialize, DXDraw1Finalize) are in game/.
#pragma once

#include "framework/display/dxdraw.h"
#include "framework/display/imagelist.h"
#include "framework/midi/midi_port.h"

namespace Unit1 {

class TForm1 : public platform::TDXForm {
public:
    explicit TForm1(platform::TComponent* owner);

    platform::TDXDraw* DXDraw1;
    platform::TMidiOutputPort* mout1;
    platform::TDXImageList* DXImageList1;

    void DXDraw1Initialize(platform::TObject* Sender);
    void DXDraw1Finalize(platform::TObject* Sender);
    void FormCreate(platform::TObject* Sender);
    void FormClose(platform::TObject* Sender, platform::TCloseAction& Action);
};

extern TForm1* Form1;

}  // namespace Unit1
