// The intro window: demo.avi from the program's own folder, played in a
// borderless 640 x 480 window before the game.
#pragma once

#include "platform/app/forms.h"
#include "shell/media_player_seam.h"

namespace Unit2 {

class TForm2 : public platform::TForm {
public:
    explicit TForm2(platform::TComponent* owner);
    ~TForm2() override;

    platform::TMediaPlayer* MediaPlayer1;

    void FormShow(platform::TObject* Sender);
    void MediaPlayer1Notify(platform::TObject* Sender);
};

// Exists only while the main window's creation runs.
extern TForm2* Form2;

}  // namespace Unit2
