// Which media files are videos: while one of those plays the game stands
// still; any other medium (sound) plays beside it.
#pragma once

namespace QKL {

// The extension exactly as written: "AVI" is a video, "avi" is not.
bool MovieIsVideo(const char* path);

}  // namespace QKL
