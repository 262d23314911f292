/*
 * Open always throws EMCIDeviceError; the error_code overload makes a failed lookup return false,
 * so that counts as a missing file.
 */
#include "shell/media_player_seam.h"

#include <filesystem>

namespace platform {

void TMediaPlayer::Open() {
    std::error_code error;
    if (!std::filesystem::is_regular_file(FileName, error))
        throw EMCIDeviceError("The specified file cannot be found. Make sure the path and filename are correct.");
    throw EMCIDeviceError("The specified file cannot be played on the specified MCI device.");
}

}  // namespace platform
