#include "tools/render/RenderOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
// The whole text must be a finite number.
bool parseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

RenderOptions::Setting parseSetting(const std::string& option, const std::string& text)
{
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw RenderError(option + " expects ID=VALUE, got '" + text + "'");
    RenderOptions::Setting setting;
    setting.id = text.substr(0, equals);
    const std::string valueText = text.substr(equals + 1);
    if (!parseNumber(valueText, setting.value))
        throw RenderError("'" + valueText + "' is not a number (" + option + " " + text + ")");
    return setting;
}

class ArgumentCursor
{
public:
    explicit ArgumentCursor(const std::vector<std::string>& arguments) : args(arguments) {}
    bool done() const { return index >= args.size(); }
    const std::string& next() { return args[index++]; }
    const std::string& value(const std::string& option, const char* what)
    {
        if (done())
            throw RenderError(option + " expects " + what);
        return next();
    }

private:
    const std::vector<std::string>& args;
    std::size_t index = 0;
};
} // namespace

const char* RenderOptions::usage()
{
    return "usage: lumasil-render IN OUT [--set ID=VALUE]... [--at SECONDS ID=VALUE]...\n"
           "                      [--block N] [--tail SECONDS|auto] [--bits 16|24|32]\n"
           "                      [--rt60-out FILE] [--state-in FILE] [--state-out FILE]\n"
           "       lumasil-render --list-params\n";
}

RenderOptions RenderOptions::parse(const std::vector<std::string>& args)
{
    RenderOptions options;
    std::vector<std::string> positional;
    ArgumentCursor cursor(args);

    while (!cursor.done())
    {
        const std::string& arg = cursor.next();
        if (arg == "--set")
        {
            options.settings.push_back(parseSetting(arg, cursor.value(arg, "ID=VALUE")));
        }
        else if (arg == "--at")
        {
            const std::string& secondsText = cursor.value(arg, "SECONDS ID=VALUE");
            TimedSetting timed;
            if (!parseNumber(secondsText, timed.seconds) || timed.seconds < 0.0)
                throw RenderError("--at expects a time in seconds (0 or more), got '" +
                                  secondsText + "'");
            timed.setting = parseSetting(arg, cursor.value(arg, "SECONDS ID=VALUE"));
            options.timedSettings.push_back(timed);
        }
        else if (arg == "--block")
        {
            const std::string& text = cursor.value(arg, "a block length");
            double n = 0.0;
            if (!parseNumber(text, n) || n != std::floor(n) || n < 1.0 || n > maxBlockSize)
                throw RenderError("--block expects a whole number from 1 to " +
                                  std::to_string(maxBlockSize) + ", got '" + text + "'");
            options.blockSize = static_cast<int>(n);
        }
        else if (arg == "--tail")
        {
            const std::string& text = cursor.value(arg, "SECONDS or auto");
            if (text == "auto")
            {
                options.autoTail = true;
            }
            else
            {
                double seconds = 0.0;
                if (!parseNumber(text, seconds) || seconds < 0.0 || seconds > 3600.0)
                    throw RenderError("--tail expects auto or seconds from 0 to 3600, got '" +
                                      text + "'");
                options.autoTail = false;
                options.tailSeconds = seconds;
            }
        }
        else if (arg == "--bits")
        {
            const std::string& text = cursor.value(arg, "16, 24 or 32");
            if (text == "16" || text == "24" || text == "32")
                options.bits = std::stoi(text);
            else
                throw RenderError("--bits expects 16, 24 or 32, got '" + text + "'");
        }
        else if (arg == "--rt60-out")
        {
            options.rt60Out = cursor.value(arg, "a file name");
        }
        else if (arg == "--state-in")
        {
            options.stateIn = cursor.value(arg, "a file name");
        }
        else if (arg == "--state-out")
        {
            options.stateOut = cursor.value(arg, "a file name");
        }
        else if (arg == "--list-params")
        {
            options.listParams = true;
        }
        else if (arg == "--help" || arg == "-h")
        {
            options.help = true;
        }
        else if (arg.size() > 1 && arg[0] == '-')
        {
            throw RenderError("unknown option '" + arg + "'");
        }
        else
        {
            positional.push_back(arg);
        }
    }

    if (options.help || options.listParams)
    {
        if (!positional.empty())
            throw RenderError("unexpected argument '" + positional.front() + "'");
        return options;
    }
    if (positional.size() < 2)
        throw RenderError(positional.empty() ? "missing input and output files"
                                             : "missing output file");
    if (positional.size() > 2)
        throw RenderError("unexpected argument '" + positional[2] + "'");
    options.input = positional[0];
    options.output = positional[1];
    return options;
}
