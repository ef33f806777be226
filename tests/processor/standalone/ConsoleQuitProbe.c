/* Starts the Windows Standalone from a console of the probe's own, as Windows starts a program
 * with a window from a console program (with no console: the program attaches itself to its
 * parent's), waits for its window, then asks it to quit from the console as a user or the system
 * would, and checks that it quits by itself:
 *   console_quit_probe PROGRAM MODE
 * MODE:
 *   ctrl-c      Ctrl+C raised for the console's processes (GenerateConsoleCtrlEvent), the
 *               program in the probe's process group, as a parent program raises it;
 *   ctrl-c-key  Ctrl+C typed into the console (a key written into its input, which the console
 *               turns into the event), the program started in a process group of its own, so
 *               that it inherits the flag that ignores Ctrl+C, as from a launcher that does so;
 *   close       the console closing: CTRL_CLOSE_EVENT delivered to the program, if it is attached
 *               to the console, the way the system delivers every console event (a thread that it
 *               starts in the program at the console's control routine), and the program ended
 *               once that thread returns or after 5 s, as the system ends it. Wine raises no such
 *               event itself.
 * The caller checks what the program wrote (its settings). Exits 0 when the program quit as
 * asked, 1 when it did not, 2 when it ended before showing its window (a failed start), 3 when
 * the probe could not do its own part. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <tlhelp32.h>

#include <stdio.h>
#include <wchar.h>

enum
{
    quitAsAsked = 0,
    didNotQuit = 1,
    endedAtStart = 2,
    probeFailed = 3
};

/* How long the program has for each step, in milliseconds. */
static const DWORD windowTimeout = 90000;
static const DWORD quitTimeout = 30000;
/* The system's limit for a handler of the console closing before it ends the program. */
static const DWORD closeHandlerLimit = 5000;

static DWORD programId;
static HWND programWindow;

static BOOL CALLBACK findWindow(HWND window, LPARAM unused)
{
    (void)unused;
    DWORD owner = 0;
    wchar_t title[64];
    GetWindowThreadProcessId(window, &owner);
    if (owner == programId && IsWindowVisible(window) &&
        GetWindowTextW(window, title, (int)(sizeof title / sizeof title[0])) > 0 &&
        wcscmp(title, L"Lumasil") == 0)
    {
        programWindow = window;
        return FALSE;
    }
    return TRUE;
}

static BOOL WINAPI stayThroughCtrlC(DWORD event)
{
    return event == CTRL_C_EVENT;
}

static double secondsSince(ULONGLONG start)
{
    return (double)(GetTickCount64() - start) / 1000.0;
}

/* Waits for the program's window and for its message loop to run (its console handler is
 * installed by then). Returns 0, or the exit code for a program that ended or never showed it. */
static int waitForWindow(HANDLE program)
{
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < windowTimeout)
    {
        if (WaitForSingleObject(program, 250) == WAIT_OBJECT_0)
        {
            printf("the program ended before it showed a window\n");
            return endedAtStart;
        }
        programWindow = NULL;
        EnumWindows(findWindow, 0);
        if (programWindow != NULL)
        {
            WaitForInputIdle(program, 10000);
            Sleep(1000);
            printf("the program's window appeared after %.1f s\n", secondsSince(start));
            return 0;
        }
    }
    printf("no window named Lumasil appeared within %lu s\n", windowTimeout / 1000);
    return didNotQuit;
}

/* Ctrl+C typed at the console: a key press and release with the character it makes. */
static int typeCtrlC(void)
{
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (input == INVALID_HANDLE_VALUE)
    {
        printf("the probe cannot open its console's input (error %lu)\n", GetLastError());
        return 0;
    }
    SetConsoleMode(input, ENABLE_PROCESSED_INPUT);
    INPUT_RECORD keys[2];
    ZeroMemory(keys, sizeof keys);
    for (int i = 0; i < 2; ++i)
    {
        keys[i].EventType = KEY_EVENT;
        keys[i].Event.KeyEvent.bKeyDown = i == 0;
        keys[i].Event.KeyEvent.wRepeatCount = 1;
        keys[i].Event.KeyEvent.wVirtualKeyCode = 'C';
        keys[i].Event.KeyEvent.wVirtualScanCode = (WORD)MapVirtualKeyW('C', MAPVK_VK_TO_VSC);
        keys[i].Event.KeyEvent.uChar.UnicodeChar = 'C' - '@';
        keys[i].Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    }
    DWORD written = 0;
    const BOOL ok = WriteConsoleInputW(input, keys, 2, &written) && written == 2;
    if (!ok)
        printf("the probe cannot write to its console's input (error %lu)\n", GetLastError());
    CloseHandle(input);
    return ok;
}

/* The address of the console's control routine in another process: the same offset into the
 * same system library, wherever that is loaded there. */
static LPTHREAD_START_ROUTINE controlRoutineIn(DWORD processId)
{
    HMODULE own = GetModuleHandleW(L"kernelbase.dll");
    FARPROC routine = own != NULL ? GetProcAddress(own, "CtrlRoutine") : NULL;
    if (routine == NULL)
        return NULL;
    HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (modules == INVALID_HANDLE_VALUE)
        return NULL;
    LPTHREAD_START_ROUTINE found = NULL;
    MODULEENTRY32W module;
    module.dwSize = sizeof module;
    for (BOOL more = Module32FirstW(modules, &module); more; more = Module32NextW(modules, &module))
    {
        if (_wcsicmp(module.szModule, L"kernelbase.dll") == 0)
        {
            found = (LPTHREAD_START_ROUTINE)(module.modBaseAddr +
                                             ((const BYTE*)routine - (const BYTE*)own));
            break;
        }
    }
    CloseHandle(modules);
    return found;
}

/* Whether the program is attached to the probe's console: the system tells only those processes
 * that it closes. */
static BOOL onConsole(DWORD processId)
{
    DWORD ids[64];
    const DWORD count = GetConsoleProcessList(ids, 64);
    for (DWORD i = 0; i < count && i < 64; ++i)
        if (ids[i] == processId)
            return TRUE;
    return FALSE;
}

/* The console closing, as the system handles it: the event on a thread of the program's own,
 * then the program ended when the handler returns or its time is up. */
static int closeConsole(HANDLE program)
{
    if (!onConsole(programId))
    {
        printf("the program is not attached to the console, so its closing would not reach it\n");
        TerminateProcess(program, 1);
        return didNotQuit;
    }
    LPTHREAD_START_ROUTINE routine = controlRoutineIn(programId);
    if (routine == NULL)
    {
        printf("the probe cannot find the console's control routine in the program\n");
        return probeFailed;
    }
    const ULONGLONG start = GetTickCount64();
    HANDLE handler =
        CreateRemoteThread(program, NULL, 0, routine, (LPVOID)(ULONG_PTR)CTRL_CLOSE_EVENT, 0, NULL);
    if (handler == NULL)
    {
        printf("the probe cannot start the console's control routine in the program (error %lu)\n",
               GetLastError());
        return probeFailed;
    }
    const BOOL returned = WaitForSingleObject(handler, closeHandlerLimit) == WAIT_OBJECT_0;
    CloseHandle(handler);
    const BOOL ended = WaitForSingleObject(program, 0) == WAIT_OBJECT_0;
    if (returned)
        printf("the program's handler of the console closing returned after %.2f s\n",
               secondsSince(start));
    else
        printf("the program's handler of the console closing had not returned after %lu s\n",
               closeHandlerLimit / 1000);
    if (ended)
        printf("the program had quit by itself by then\n");
    else
    {
        printf("the program ended there, as the system ends it\n");
        TerminateProcess(program, STATUS_CONTROL_C_EXIT);
        WaitForSingleObject(program, INFINITE);
    }
    return returned ? quitAsAsked : didNotQuit;
}

int wmain(int argc, wchar_t** argv)
{
    setvbuf(stdout, NULL, _IONBF, 0);
    if (argc != 3 || (wcscmp(argv[2], L"ctrl-c") != 0 && wcscmp(argv[2], L"ctrl-c-key") != 0 &&
                      wcscmp(argv[2], L"close") != 0))
    {
        fprintf(stderr, "usage: console_quit_probe PROGRAM ctrl-c|ctrl-c-key|close\n");
        return probeFailed;
    }
    const wchar_t* mode = argv[2];
    const BOOL ownGroup = wcscmp(mode, L"ctrl-c-key") == 0;

    /* A console of the probe's own, which it and the program share: started without a terminal,
     * a program has none, and an event raised in its caller's console would reach the caller. */
    FreeConsole();
    if (!AllocConsole())
    {
        printf("the probe cannot make a console (error %lu)\n", GetLastError());
        return probeFailed;
    }
    /* The probe stays through the Ctrl+C it raises: with a handler, not with the flag that
     * ignores Ctrl+C, which the program would inherit (and under Wine a process group of its own
     * with it, out of reach of the probe's event). */
    SetConsoleCtrlHandler(stayThroughCtrlC, TRUE);

    wchar_t commandLine[MAX_PATH + 3];
    swprintf(commandLine, sizeof commandLine / sizeof commandLine[0], L"\"%ls\"", argv[1]);
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    /* Started detached, as Windows starts a program with a window from a console program: with no
     * console of its own, it must attach itself to its parent's (Wine would otherwise hand it the
     * probe's at start). */
    const DWORD flags = DETACHED_PROCESS | (ownGroup ? CREATE_NEW_PROCESS_GROUP : 0);
    if (!CreateProcessW(argv[1], commandLine, NULL, NULL, FALSE, flags, NULL, NULL, &startup,
                        &started))
    {
        printf("the probe cannot start %ls (error %lu)\n", argv[1], GetLastError());
        return probeFailed;
    }
    CloseHandle(started.hThread);
    HANDLE program = started.hProcess;
    programId = started.dwProcessId;

    int result = waitForWindow(program);
    if (result != 0)
    {
        TerminateProcess(program, 1);
        return result;
    }

    if (wcscmp(mode, L"close") == 0)
        return closeConsole(program);

    const ULONGLONG start = GetTickCount64();
    if (ownGroup)
    {
        if (!typeCtrlC())
        {
            TerminateProcess(program, 1);
            return probeFailed;
        }
        printf("Ctrl+C typed into the console\n");
    }
    else
    {
        if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        {
            printf("the probe cannot raise Ctrl+C (error %lu)\n", GetLastError());
            TerminateProcess(program, 1);
            return probeFailed;
        }
        printf("Ctrl+C raised in the console\n");
    }
    if (WaitForSingleObject(program, quitTimeout) != WAIT_OBJECT_0)
    {
        printf("the program did not quit within %lu s\n", quitTimeout / 1000);
        TerminateProcess(program, 1);
        return didNotQuit;
    }
    DWORD code = 0;
    GetExitCodeProcess(program, &code);
    printf("the program quit by itself after %.1f s (exit code %lu)\n", secondsSince(start), code);
    return code == 0 ? quitAsAsked : didNotQuit;
}
