#include "shell/Unit2.h"

#include "platform/app/application.h"
#include "platform/app/winapi.h"

namespace Unit2 {

using namespace platform;

TForm2* Form2 = nullptr;

namespace {

// The running program's folder, ending in the separator.
std::string ProgramFolder() {
    const std::string& exe = Application->ExeName;
    return exe.substr(0, exe.find_last_of('/') + 1);
}

}  // namespace

TForm2::TForm2(TComponent* owner) : TForm(owner) {
    Name = "Form2";
    SetBorderStyle(bsNone);
    Caption = "Video Intro";
    ClientWidth = 640;
    ClientHeight = 480;
    Color = clBtnFace;

    MediaPlayer1 = new TMediaPlayer(this);
    MediaPlayer1->Name = "MediaPlayer1";
    MediaPlayer1->Visible = false;
    MediaPlayer1->AutoRewind = false;
    MediaPlayer1->Display = this;
    MediaPlayer1->OnNotify = [this](TObject* s) { MediaPlayer1Notify(s); };

    OnShow = [this](TObject* s) { FormShow(s); };
}

TForm2::~TForm2() {
    if (Form2 == this) Form2 = nullptr;
}

void TForm2::FormShow(TObject*) {
    try {
        MediaPlayer1->FileName = ProgramFolder() + "demo.avi";
        MediaPlayer1->Open();
        MediaPlayer1->Display = this;
        MediaPlayer1->DisplayRect = {0, 0, 640, 480};
        MediaPlayer1->Wait = false;
        MediaPlayer1->Notify = true;
        MediaPlayer1->Play();
    } catch (...) {
        MessageBox(Handle(), "Can't play demo.avi!", "Pelnorx", kMbOk);
        try {
            SetBorderStyle(bsDialog);
        } catch (...) {
        }
    }
}

void TForm2::MediaPlayer1Notify(TObject*) {
    if (MediaPlayer1->NotifyValue == nvSuccessful) ModalResult = mrOk;
}

}  // namespace Unit2
