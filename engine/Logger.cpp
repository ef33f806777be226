/*
 * Holds the process-wide console and sends each message to the installed callback or, when none is
 * set, to standard output with a level label. A null message prints as empty text, and an unknown
 * level prints no label.
 */
#include "engine/Logger.h"

#include <iostream>

namespace PatchEngine
{

LoggerImpl s_console;

const char* LoggerImpl::labelFor(LogLevel level)
{
    switch (level)
    {
    case Info:
        return "[INFO]";
    case Warning:
        return "[WARNING]";
    case Error:
        return "[ERROR]";
    }
    return "";
}

void LoggerImpl::log(LogLevel level, const char* message)
{
    // The callback is loaded once per message, so one set concurrently takes effect from the next
    // message on.
    if (const LoggerOutputCallback callback = outputCallback.load())
    {
        callback(level, message);
        return;
    }
    std::cout << labelFor(level) << '\t' << (message != nullptr ? message : "") << '\n'
              << std::endl;
}

void LoggerImpl::setLoggerOutputCallback(LoggerOutputCallback callback)
{
    outputCallback.store(callback);
}

} // namespace PatchEngine
