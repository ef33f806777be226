#include "tools/render/RenderOptions.h"

#include "tools/analysis/DecayAnalysis.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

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
    const std::string& peek() const { return args[index]; }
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
// "Size=20 r_Feedback=40": settings separated by spaces.
RenderOptions::Group parseGroup(const std::string& text)
{
    RenderOptions::Group group;
    group.text = text;
    std::istringstream words(text);
    std::string word;
    while (words >> word)
        group.settings.push_back(parseSetting("--compare", word));
    if (group.settings.empty())
        throw RenderError("--compare expects groups of ID=VALUE, got an empty group");
    return group;
}

std::vector<double> parseBands(const std::string& text)
{
    std::vector<double> bands;
    std::string item;
    std::istringstream items(text);
    while (std::getline(items, item, ','))
    {
        const auto band = DecayAnalysis::parseBand(item);
        if (!band)
            throw RenderError("unknown band '" + item +
                              "'; bands are 125, 250, 500, 1k, 2k, 4k and 8k (Hz)");
        if (std::find(bands.begin(), bands.end(), *band) == bands.end())
            bands.push_back(*band);
    }
    if (bands.empty())
        throw RenderError("--bands expects a list such as 125,1k,8k");
    std::sort(bands.begin(), bands.end());
    return bands;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    if (text.size() < suffix.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) !=
            suffix[i])
            return false;
    return true;
}
} // namespace

const char* RenderOptions::usage()
{
    return "usage: lumasil-render IN OUT [--set ID=VALUE]... [--at SECONDS ID=VALUE]...\n"
           "                      [--block N] [--tail SECONDS|auto] [--bits 16|24|32] [--seed N]\n"
           "                      [--rt60-out FILE] [--state-in FILE] [--state-out FILE]\n"
           "                      [--plot FILE.png] [--report FILE.json] [--bands LIST]\n"
           "       lumasil-render --impulse OUT.wav [--set ID=VALUE]... [--rate R]\n"
           "                      [--seconds SECONDS|auto] [--plot FILE.png] [--report FILE.json]\n"
           "       lumasil-render --compare \"ID=V ...\" \"ID=V ...\"... --plot FILE.png\n"
           "       lumasil-render --list-params | --help\n";
}

std::string RenderOptions::helpText()
{
    std::string text = usage();
    text +=
        "\n"
        "Renders a WAV or AIFF file (IN) through the Lumasil processor into a stereo WAV (OUT), "
        "or\n"
        "renders and measures its impulse response. One line per option: what, default, example.\n"
        "\n"
        "  --set ID=VALUE         parameter for the whole render; default: the plug-in's; e.g. "
        "--set mix=40\n"
        "  --at SECONDS ID=VALUE  parameter change at a time (input files); default: none; e.g. "
        "--at 2.5 Size=80\n"
        "  --block N              frames per block, 1 to 65536; default 512; e.g. --block 128\n"
        "  --tail SECONDS|auto    after the input; auto ends once decayed, 60 s at most; default "
        "auto; e.g. --tail 4\n"
        "  --bits 16|24|32        output samples, 32 is float; default 32; e.g. --bits 24\n"
        "  --seed N               fixed seed for the lowcut colour noise; default: from the "
        "system; e.g. --seed 1\n"
        "  --rt60-out FILE        decay read-out in seconds, a line per block; default: none; e.g. "
        "--rt60-out rt60.txt\n"
        "  --state-in FILE        start from a saved plug-in state; default: none; e.g. --state-in "
        "a.state\n"
        "  --state-out FILE       save the plug-in state afterwards; default: none; e.g. "
        "--state-out a.state\n"
        "  --impulse OUT.wav      impulse response instead of an input file; default: none; e.g. "
        "--impulse ir.wav\n"
        "  --rate R               impulse response's rate in Hz; default 48000; e.g. --rate 44100\n"
        "  --seconds S|auto       impulse response's length; auto: to 70 dB below peak, 60 s at "
        "most; default auto; e.g. --seconds 5\n"
        "  --plot FILE.png        picture of envelope, decay curves and decay times; default: "
        "none; e.g. --plot ir.png\n"
        "  --report FILE.json     decay times and settings as JSON; default: none; e.g. --report "
        "ir.json\n"
        "  --bands LIST           octave bands measured; default 125,250,500,1k,2k,4k,8k; e.g. "
        "--bands 250,1k,4k\n"
        "  --compare G1 G2 ...    one impulse response per group of settings in one picture; "
        "default: none; e.g. --compare \"Size=20 r_Feedback=40\" \"Size=90 r_Feedback=90\"\n"
        "  --list-params          parameters with names, units, ranges and defaults; e.g. "
        "--list-params\n"
        "  --help, -h             this help; e.g. --help\n"
        "\n"
        "Bad arguments exit with status 2 and one line naming the problem; nothing is written.\n";
    return text;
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
            options.tailGiven = true;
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
        else if (arg == "--impulse")
        {
            options.impulse = true;
            options.impulseOut = cursor.value(arg, "an output file");
        }
        else if (arg == "--seconds")
        {
            const std::string& text = cursor.value(arg, "SECONDS or auto");
            options.secondsGiven = true;
            if (text == "auto")
            {
                options.autoLength = true;
            }
            else
            {
                double seconds = 0.0;
                if (!parseNumber(text, seconds) || seconds <= 0.0 || seconds > 3600.0)
                    throw RenderError(
                        "--seconds expects auto or seconds above 0 up to 3600, got '" + text + "'");
                options.autoLength = false;
                options.impulseSeconds = seconds;
            }
        }
        else if (arg == "--rate")
        {
            const std::string& text = cursor.value(arg, "a sample rate");
            double rate = 0.0;
            if (!parseNumber(text, rate) || rate != std::floor(rate) || rate < 8000.0 ||
                rate > 384000.0)
                throw RenderError("--rate expects a whole number of Hz from 8000 to 384000, got '" +
                                  text + "'");
            options.impulseRate = rate;
            options.rateGiven = true;
        }
        else if (arg == "--plot")
        {
            options.plot = cursor.value(arg, "a .png file name");
            if (!endsWith(options.plot, ".png"))
                throw RenderError("--plot writes PNG: name the file *.png, got '" + options.plot +
                                  "'");
        }
        else if (arg == "--report")
        {
            options.report = cursor.value(arg, "a .json file name");
        }
        else if (arg == "--bands")
        {
            options.bands = parseBands(cursor.value(arg, "a list of bands such as 125,1k,8k"));
        }
        else if (arg == "--compare")
        {
            // Every following argument that holds settings belongs to the comparison.
            while (!cursor.done() && cursor.peek().find('=') != std::string::npos &&
                   cursor.peek().rfind("-", 0) != 0)
                options.compare.push_back(parseGroup(cursor.next()));
            if (options.compare.size() < 2)
                throw RenderError("--compare expects two or more groups of settings, such as "
                                  "\"Size=20 r_Feedback=40\" \"Size=90\"");
        }
        else if (arg == "--seed")
        {
            const std::string& text = cursor.value(arg, "a whole number");
            double seed = 0.0;
            if (!parseNumber(text, seed) || seed != std::floor(seed) || std::abs(seed) > 9.0e15)
                throw RenderError("--seed expects a whole number, got '" + text + "'");
            options.seed = static_cast<std::int64_t>(seed);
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
    if (options.bands.empty())
        options.bands = DecayAnalysis::octaveCentres();
    // A comparison without an input file compares impulse responses.
    if (!options.compare.empty() && positional.empty())
        options.impulse = true;
    if (!options.compare.empty() && !options.analyses())
        throw RenderError("--compare needs --plot or --report to show the comparison");
    if (options.impulse)
    {
        if (!positional.empty())
            throw RenderError("--impulse renders without an input file; unexpected argument '" +
                              positional.front() + "'");
        if (options.tailGiven)
            throw RenderError("--tail applies to an input file; use --seconds with --impulse");
        if (!options.timedSettings.empty())
            throw RenderError("--at applies to an input file, not to --impulse");
        if (options.impulseOut.empty() && !options.analyses() && options.stateOut.empty() &&
            options.rt60Out.empty())
            throw RenderError("--impulse expects an output file");
        return options;
    }
    if (options.rateGiven)
        throw RenderError("--rate applies to --impulse; an input file renders at its own rate");
    if (options.secondsGiven)
        throw RenderError("--seconds applies to --impulse; use --tail with an input file");
    if (positional.size() < 2)
        throw RenderError(positional.empty() ? "missing input and output files"
                                             : "missing output file");
    if (positional.size() > 2)
        throw RenderError("unexpected argument '" + positional[2] + "'");
    options.input = positional[0];
    options.output = positional[1];
    return options;
}
