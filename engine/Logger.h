#pragma once

#include <atomic>

namespace PatchEngine
{

enum LogLevel : int
{
    Info = 0,
    Warning = 1,
    Error = 2
};

using LoggerOutputCallback = void (*)(LogLevel level, const char* message);

class Logger
{
public:
    virtual ~Logger() = default;
    virtual void log(LogLevel level, const char* message) = 0;
    virtual void setLoggerOutputCallback(LoggerOutputCallback callback) = 0;
};

// Writes "<label>\t<message>" and two line feeds to standard output, unless an output
// callback takes the messages instead.
class LoggerImpl : public Logger
{
public:
    constexpr LoggerImpl() = default;

    void log(LogLevel level, const char* message) override;
    void setLoggerOutputCallback(LoggerOutputCallback callback) override;

    static const char* labelFor(LogLevel level);

private:
    // The console is shared by every instance in the process; any thread may log.
    std::atomic<LoggerOutputCallback> outputCallback{nullptr};
};

// The process-wide console shared by every engine and external module.
extern LoggerImpl s_console;

} // namespace PatchEngine
