// The intro window: demo.avi from the program's own folder, played in a
// borderless 640 x 480 window before the game.
#pragma once

#include "framework/app/forms.h"
#include "framework/media/media_player.h"

namespace Unit2 {

class TForm2 : public platform::TForm, public platform::VideoDisplay {
public:
    explicit TForm2(platform::TComponent* owner);
    ~TForm2() override;

    platform::TMediaPlayer* MediaPlayer1;

    void FormShow(platform::TObject* Sender);
    void MediaPlayer1Notify(platform::TObject* Sender);

    // The player's pictures, into the window's client area.
    void PresentVideo(platform::Point at, const uint32_t* xrgb, int width, int height) override;

private:
    // The open's end: the play, or the failure's box and caption bar.
    void Play();
    void CannotPlay();
    bool opening_ = false;  // the next notification is the open's

    // The window itself as the device's display; raises when the window
    // could not be made, as asking for a missing window's handle does.
    platform::VideoDisplay* Window();
};

// Exists only while the main window's creation runs.
extern TForm2* Form2;

}  // namespace Unit2
