#include "unit1/Form1.h"

#include "framework/app/application.h"
#include "framework/app/winapi.h"
#include "resources/embedded.h"
#include "shell/Unit2.h"
#include "shell/program.h"

namespace Unit1 {

using namespace platform;

namespace {
constexpr uint32_t kTimerPeriodMs = 2;
}

TForm1::TForm1(TComponent* owner) : TDXForm(owner) {
    Name = "Form1";
    Caption = "Form1";
    ClientWidth = 644;
    ClientHeight = 484;

    DXDraw1 = new TDXDraw(this);
    DXDraw1->Name = "DXDraw1";
    DXDraw1->AutoInitialize = true;
    DXDraw1->AutoSize = true;
    DXDraw1->SurfaceWidth = 644;
    DXDraw1->SurfaceHeight = 484;
    DXDraw1->Options = doFullScreen | doAllowReboot | doWaitVBlank | doSystemMemory | doCenter |
                       doDirectX7Mode | doHardware | doSelectDriver;
    DXDraw1->OnInitialize = [this](TObject* s) { DXDraw1Initialize(s); };
    DXDraw1->OnFinalize = [this](TObject* s) { DXDraw1Finalize(s); };

    mout1 = new TMidiOutputPort(this);
    mout1->Name = "mout1";
    mout1->PortId = TMidiOutputPort::MIDI_MAPPER;
    mout1->SetActive(false);

    DXImageList1 = new TDXImageList(this);
    DXImageList1->Name = "DXImageList1";
    DXImageList1->SetDXDraw(DXDraw1);
    const struct {
        const char* name;
        const unsigned char* bytes;
        std::size_t size;
    } pictures[] = {{"b1", resources::picture_b1, resources::picture_b1_size},
                    {"b2", resources::picture_b2, resources::picture_b2_size}};
    for (const auto& p : pictures) {
        TPictureCollectionItem& item = DXImageList1->Items.Add();
        item.Name = p.name;
        item.Picture.Graphic = std::make_unique<TDIB>(TDIB::FromBmp(p.bytes, p.size));
    }

    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
}

void TForm1::FormCreate(TObject*) {
    // The intro plays on the desktop as it is; then the MIDI port opens, before
    // the timer period. When the port cannot be opened the rest is skipped and
    // the game plays silently.
    Unit2::Form2 = new Unit2::TForm2(this);
    Unit2::Form2->ShowModal();
    Unit2::Form2->Free();
    // Asked to end meanwhile: the game never starts, so nothing more is opened.
    if (Application->Terminated) return;
    // Every text from here on is drawn in our fonts; without any, nothing of
    // the game could be read, so it ends once the player has been told.
    if (!shell::FontsFound()) {
        Application->Terminate();
        return;
    }
    mout1->SetActive(true);
    timeBeginPeriod(kTimerPeriodMs);
}

void TForm1::FormClose(TObject*, TCloseAction&) {
    mout1->SetActive(false);
    timeEndPeriod(kTimerPeriodMs);
}

}  // namespace Unit1
