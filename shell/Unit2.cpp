#include "shell/Unit2.h"

#include <utility>

#include "framework/app/application.h"
#include "framework/app/winapi.h"
#include "framework/rtl/exceptions.h"
#include "os/program_file.h"

namespace Unit2 {

using namespace platform;

TForm2* Form2 = nullptr;

TForm2::TForm2(TComponent* owner) : TForm(owner) {
    Name = "Form2";
    SetBorderStyle(bsNone);
    Caption = "Video Intro";
    ClientWidth = 640;
    ClientHeight = 480;
    // On a desktop with a scale (a 4K screen at 200 %) the intro is as large
    // as the desktop's other windows, not a sixth of the screen's width.
    Scaled = true;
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
        MediaPlayer1->FileName = os::ExtractFilePath(Application->ExeName) + "demo.avi";
        // The file opens while the window's loop runs, so that closing the
        // window ends the intro during the open as during the play.
        MediaPlayer1->Display = Window();
        MediaPlayer1->SetWait(false);
        MediaPlayer1->SetNotify(true);
        opening_ = true;
        MediaPlayer1->Open();
    } catch (...) {
        CannotPlay();
    }
}

void TForm2::Play() {
    try {
        MediaPlayer1->DisplayRect = {0, 0, 640, 480};
        MediaPlayer1->SetWait(false);
        MediaPlayer1->SetNotify(true);
        MediaPlayer1->Play();
    } catch (...) {
        CannotPlay();
    }
}

void TForm2::CannotPlay() {
    opening_ = false;
    // A failure the program brought about itself is no news: the intro is
    // closing, or the program is leaving (a signal that ended it reached the
    // decoder too).
    if (ModalResult != mrNone || Application->Leaving()) return;
    MessageBox(Handle(), "Can't play demo.avi!", "Pelnorx", kMbOk);
    try {
        SetBorderStyle(bsDialog);
    } catch (...) {
    }
}

void TForm2::MediaPlayer1Notify(TObject*) {
    if (std::exchange(opening_, false)) {
        if (MediaPlayer1->NotifyValue() == nvSuccessful)
            Play();
        else
            CannotPlay();
    } else if (MediaPlayer1->NotifyValue() == nvSuccessful) {
        ModalResult = mrOk;
    } else if (MediaPlayer1->NotifyValue() == nvFailure) {
        // The decoder has gone, stopped answering or refused the file part-way:
        // as when it could not be opened, rather than a window with nothing playing.
        CannotPlay();
    }
}

VideoDisplay* TForm2::Window() {
    if (!Handle()->id) throw Exception("Error creating window");
    return this;
}

void TForm2::PresentVideo(Point at, const uint32_t* xrgb, int width, int height) {
    PresentClient(at, xrgb, width, height);
}

}  // namespace Unit2
