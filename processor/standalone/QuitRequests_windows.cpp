#include "processor/standalone/QuitRequests.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace
{
std::atomic<bool>* flag = nullptr;
HANDLE saved = nullptr;

// Runs on a thread of its own that the system starts for each console event.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    flag->store(true);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    // The console is closing, or the user logging off: the system ends the program as soon as
    // this returns (or after about five seconds), so it waits for the settings to be written.
    ::WaitForSingleObject(saved, 4500);
    return TRUE;
}
} // namespace

namespace QuitRequests
{
void install(std::atomic<bool>& requested)
{
    flag = &requested;
    saved = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A program with a window has no console of its own; started from one, it takes its parent's,
    // so that Ctrl+C there and closing it reach the program.
    ::AttachConsole(ATTACH_PARENT_PROCESS);
    // A program started in a new process group, or by a parent that ignored Ctrl+C, inherits the
    // flag that ignores it; this clears the flag, so that Ctrl+C reaches the handler.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void settingsSaved()
{
    if (saved != nullptr)
        ::SetEvent(saved);
}
} // namespace QuitRequests
