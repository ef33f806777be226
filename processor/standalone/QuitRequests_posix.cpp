#include "processor/standalone/QuitRequests.h"

#include <csignal>
#include <initializer_list>

namespace
{
std::atomic<bool>* flag = nullptr;

void requestQuit(int)
{
    flag->store(true);
}
} // namespace

namespace QuitRequests
{
void install(std::atomic<bool>& requested)
{
    flag = &requested;
    // Replaces the framework's Ctrl+C handler, which quits without the reverb's settings; SIGTERM
    // and SIGHUP are a desktop session or a terminal ending.
    struct sigaction action = {};
    action.sa_handler = requestQuit;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void settingsSaved() {}
} // namespace QuitRequests
