#include "core/win32/qk.h"

#include <vfw.h>
// The movie window is a wide window: its messages go the wide way too.
#undef MCIWndSM
#define MCIWndSM SendMessageW

#include <cstring>

#include "anim2d/movie_kind.h"
#include "core/win32/wide.h"

namespace QKL {

int32 LIB::MoviePlay(const char* path, int32 loop) {
    if (Movie.Window) MovieStop();
    char file[256] = {};
    std::strncpy(file, path ? path : "", sizeof file - 1);  // path may be Movie.File itself
    Movie.Starting = true;
    // Visible, or the picture never shows; with mode notifications, or
    // (under Wine) the window never reports that the movie stopped. An
    // owned pop-up laid over the client area rather than a child: under
    // Wine a child over the Direct3D window moves the device's drawing
    // off-screen, and closing the child then breaks the next present.
    HWND window = MCIWndCreateW(MainWindow, Instance,
                                WS_POPUP | WS_VISIBLE | MCIWNDF_NOPLAYBAR | MCIWNDF_NOMENU | MCIWNDF_NOTIFYPOS |
                                    MCIWNDF_NOTIFYSIZE | MCIWNDF_NOERRORDLG | MCIWNDF_NOTIFYMODE,
                                nullptr);
    if (!window) {
        Movie.Starting = false;
        FrameTimeReset();
        return 0;
    }
    MCIWndStop(window);
    Movie.Window = window;
    std::memcpy(Movie.File, file, sizeof file);
    const std::wstring wideFile = WideFrom932(Movie.File);
    const LONG opened = static_cast<LONG>(
        SendMessageW(window, MCIWNDM_OPENW, 0, reinterpret_cast<LPARAM>(wideFile.c_str())));
    if (opened != 0 || !MCIWndCanPlay(window)) {
        Movie.Starting = false;
        MovieStop();
        return 0;
    }
    MCIWndPlay(window);
    MovieWindowPlace();
    Movie.Playing = MovieIsVideo(Movie.File) ? 1 : 0;
    Movie.Loop = static_cast<uint8>(loop);
    Movie.Starting = false;
    FrameTimeReset();
    return 1;
}

void LIB::MovieWindowPlace() {
    if (!Movie.Window) return;
    POINT origin{0, 0};
    ClientToScreen(MainWindow, &origin);
    MoveWindow(Movie.Window, origin.x, origin.y, WindowWidth, WindowHeight, TRUE);
}

void LIB::MovieStop() {
    // The handle is forgotten first: the stop's own notifications are then
    // not taken for the end of a movie.
    if (HWND window = Movie.Window) {
        Movie.Window = nullptr;
        MCIWndStop(window);
        SendMessageW(window, WM_CLOSE, 0, 0);
    }
    Movie.Playing = 0;
    FrameTimeReset();
}

bool LIB::MovieEndHandle(HWND from, UINT message, LPARAM mode) {
    if (message == MovieEndMessage) {
        // Still the movie that stopped: not one replaced or stopped since.
        if (!Movie.Window || from != Movie.Window) return true;
        if (Movie.Loop == 1) MoviePlay(Movie.File, 1);
        else MovieStop();
        return true;
    }
    if (message != MCIWNDM_NOTIFYMODE || mode != MCI_MODE_STOP) return false;
    if (Movie.Starting || !Movie.Window || from != Movie.Window) return false;
    // The notification comes from inside the movie window's own work:
    // closing it there frees what it is still using, so the end is handled
    // once the notification has returned.
    PostMessageW(MainWindow, MovieEndMessage, reinterpret_cast<WPARAM>(from), 0);
    return true;
}

}  // namespace QKL
