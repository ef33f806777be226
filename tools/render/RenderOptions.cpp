/*
 * Turns the render tool's argument list into a RenderOptions. parse walks the arguments with one
 * ArgumentCursor and looks each one up in optionTable; a matching row's read function takes its
 * own values from the same cursor through an OptionReader. Any other argument is an unknown option
 * if it starts with '-' and is longer than one character, and a positional argument otherwise.
 * Once every argument is read, checkMode works out the mode from the whole combination, fills in
 * defaults and assigns the input and output files. usage and helpText are built from the same
 * clauses and optionTable rows, so adding a row changes the parser, the synopsis and the help
 * together.
 */
#include "tools/render/RenderOptions.h"

#include "tools/analysis/DecayAnalysis.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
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
    // errno is cleared first so that an ERANGE seen afterwards comes from this strtod call alone.
    errno = 0;
    const double parsed = std::strtod(begin, &end);
    // end == begin means no digits were read. A non-NUL *end means trailing text, so "30ms" is
    // refused. ERANGE catches overflow such as "1e999", and isfinite refuses the "inf" and "nan"
    // that strtod itself accepts.
    if (end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(parsed))
        return false;
    // value is written only on success, so a caller's variable keeps its earlier contents when
    // parsing fails.
    value = parsed;
    return true;
}

RenderOptions::Setting parseSetting(const std::string& option, const std::string& text)
{
    // The text is split at the first '=', so an identifier never contains one. "Size==3" leaves
    // "=3" as the value text, which is not a number.
    const auto equals = text.find('=');
    // A leading '=' ("=5") would give an empty identifier, so it is refused like a missing '='.
    if (equals == std::string::npos || equals == 0)
        throw RenderError(option + " expects ID=VALUE, got '" + text + "'");
    RenderOptions::Setting setting;
    setting.id = text.substr(0, equals);
    const std::string valueText = text.substr(equals + 1);
    if (!parseNumber(valueText, setting.value))
        throw RenderError("'" + valueText + "' is not a number (" + option + " " + text + ")");
    return setting;
}

// A read position shared by parse and every option's read function: when an option takes its
// values with next() or value(), parse continues after them. It holds a reference, so the argument
// vector must outlive it. next() and peek() expect done() to be false.
class ArgumentCursor
{
public:
    explicit ArgumentCursor(const std::vector<std::string>& arguments) : args(arguments) {}
    bool done() const { return index >= args.size(); }
    const std::string& next() { return args[index++]; }
    const std::string& peek() const { return args[index]; }
    // The checked form of next(): at the end of the list it throws "OPTION expects WHAT" instead
    // of reading past it.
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
// The words of a group, split at spaces; a quoted part ('...' or "...") stays one word, without
// its quotes, so that a parameter's name with spaces can be given: "'Pre-delay=30' Size=20".
std::vector<std::string> groupWords(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (const char c : text)
    {
        // Inside quotes every character is kept, spaces included, until the same quote character
        // closes the part. The other quote character is kept as text.
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
            else
                word += c;
        }
        else if (c == '\'' || c == '"')
        {
            quote = c;
            // inWord is set at the opening quote, so an empty quoted part ('') still yields an
            // empty word. Quoted and plain text next to each other join into one word: a'b c'd
            // gives "ab cd".
            inWord = true;
        }
        else if (std::isspace(static_cast<unsigned char>(c)))
        {
            // Runs of spaces yield no empty words, because a word is pushed only when one was
            // started.
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        }
        else
        {
            word += c;
            inWord = true;
        }
    }
    // Reaching the end still inside quotes is an error rather than a silent close.
    if (quote != 0)
        throw RenderError("--compare group '" + text + "' has an unclosed quote");
    // The last word has no space after it, so it is pushed here.
    if (inWord)
        words.push_back(word);
    return words;
}

// "Size=20 r_Feedback=40": settings separated by spaces, after a preset's name if the group
// starts with one ("Large Hall Size=40", or "Large Hall" alone).
RenderOptions::Group parseGroup(const std::string& text)
{
    RenderOptions::Group group;
    group.text = text;
    for (const auto& word : groupWords(text))
    {
        // Words without '=' that come before any setting are joined with single spaces into the
        // preset name: "Large Hall Size=40" gives preset "Large Hall" and one setting Size=40. A
        // bare word after a setting goes to parseSetting and is refused there.
        if (word.find('=') == std::string::npos && group.settings.empty())
            group.preset += (group.preset.empty() ? "" : " ") + word;
        else
            group.settings.push_back(parseSetting("--compare", word));
    }
    // A group of nothing but spaces, or an empty argument, has neither a preset nor a setting.
    if (group.settings.empty() && group.preset.empty())
        throw RenderError("--compare expects groups of ID=VALUE or preset names, got an empty "
                          "group");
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
        // Repeated bands are dropped, and the list is then sorted in ascending order, so the order
        // given on the command line does not matter.
        if (std::find(bands.begin(), bands.end(), *band) == bands.end())
            bands.push_back(*band);
    }
    if (bands.empty())
        throw RenderError("--bands expects a list such as 125,1k,8k");
    std::sort(bands.begin(), bands.end());
    return bands;
}

// Declared ahead of isAudioFileName, which uses it before its definition below.
bool endsWith(const std::string& text, const std::string& suffix);

// An audio file's name: what follows a comparison's groups on the command line.
bool isAudioFileName(const std::string& text)
{
    // The match ignores case through endsWith, so "TAKE.WAV" counts as an audio file and ends a
    // --compare list.
    return endsWith(text, ".wav") || endsWith(text, ".aif") || endsWith(text, ".aiff") ||
           endsWith(text, ".aifc");
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    if (text.size() < suffix.size())
        return false;
    // Only the text's characters are lowered, so the suffixes passed in must already be
    // lower-case.
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) !=
            suffix[i])
            return false;
    return true;
}

// The reader of one option's arguments: the command line from the option on, and the options
// being filled.
class OptionReader
{
public:
    // All three members are references: name refers to the option's string inside the argument
    // vector, and options is the RenderOptions that parse returns.
    OptionReader(ArgumentCursor& arguments, const std::string& optionName, RenderOptions& filled)
        : cursor(arguments), name(optionName), options(filled)
    {
    }
    // The next argument, or "NAME expects WHAT".
    const std::string& value(const char* what) { return cursor.value(name, what); }

    ArgumentCursor& cursor;
    const std::string& name;
    RenderOptions& options;
};

// What a command line asks for: its usage clauses in --help (the synopsis of the manual page).
enum Mode : unsigned
{
    // The values are bit flags. startsClause is 0, so an option tagged with it matches no clause
    // in usage(), and a clause with this mode lists no options.
    startsClause = 0, // the option starts a clause of its own (and takes none of the others)
    renderFile = 1,
    renderImpulse = 2,
    compareGroups = 4,
    listPresets = 8,
    // anyRender is 7 and anyMode is 15; an option tagged anyMode appears in all four render and
    // list clauses.
    anyRender = renderFile | renderImpulse | compareGroups,
    anyMode = anyRender | listPresets,
};

// The clauses in the order --help gives them: what starts each, and the options it takes. The
// modes' own options (--impulse, --compare, ...) start their clause and belong to no mode.
struct Clause
{
    Mode mode;
    const char* start;
};
// The order of these entries is the order of the usage lines, and the first one gets "Usage:".
const Clause clauses[] = {
    {renderFile, "IN OUT"},
    {renderImpulse, "--impulse OUT.wav"},
    {compareGroups, "--compare G1 G2..."},
    {listPresets, "--list-presets"},
    {startsClause, "--list-params"},
    {startsClause, "--help"},
};

// One option: how it reads its arguments and how --help explains it.
struct Option
{
    const char* name;
    const char* alias;       // another spelling, or nullptr
    const char* argument;    // what follows the name, as --help shows it; empty for a switch
    const char* help;        // what it does
    const char* defaultText; // nullptr for a switch, whose default is plainly "off"
    const char* example;     // its arguments in the example; empty for a switch
    void (*read)(OptionReader& reader);
    // Tested with a bitwise AND against Clause::mode in usage(); a non-zero result puts the option
    // in that clause's line.
    unsigned modes;          // the clauses that take it
    // Only changes the synopsis, which prints "]..."; any option may be given more than once, and
    // each later value of a non-repeatable one replaces the earlier.
    bool repeatable = false; // given once per setting
};

// "auto" or seconds in (0 or above 0) .. 3600.
std::optional<double> readSecondsOrAuto(OptionReader& reader, bool zeroAllowed,
                                        const char* expected)
{
    // "auto" gives nullopt, and the caller treats that as automatic length. zeroAllowed separates
    // --tail, where "0" is accepted, from --seconds, where "0" throws.
    const std::string& text = reader.value("SECONDS or auto");
    if (text == "auto")
        return std::nullopt;
    double seconds = 0.0;
    if (!parseNumber(text, seconds) || seconds < 0.0 || (seconds == 0.0 && !zeroAllowed) ||
        seconds > 3600.0)
        throw RenderError(reader.name + " expects " + expected + ", got '" + text + "'");
    return seconds;
}

// The row order is the order of the --help lines and of each clause's options in the synopsis.
// findOption returns the first row whose name or alias matches.
const Option optionTable[] = {
    {"--set", nullptr, "ID=VALUE",
     "parameter for the whole render, by identifier or by name (--list-params)", "the plug-in's",
     "Decay=70",
     [](OptionReader& r)
     { r.options.settings.push_back(parseSetting(r.name, r.value("ID=VALUE"))); },
     anyMode, true},
    {"--preset", nullptr, "NAME|FILE",
     "a factory or user preset by name, or a preset file; --set applies on top", "none",
     "\"Large Hall\"", [](OptionReader& r) { r.options.preset = r.value("a preset's name"); },
     anyRender},
    {"--at", nullptr, "SECONDS ID=VALUE", "parameter change at a time (input files)", "none",
     "2.5 Size=80",
     [](OptionReader& r)
     {
         // --at takes two arguments, a time and then a setting. If either is missing, the error
         // names "SECONDS ID=VALUE".
         const std::string& secondsText = r.value("SECONDS ID=VALUE");
         RenderOptions::TimedSetting timed;
         // Only negative or non-numeric times are refused here; no upper limit is checked.
         if (!parseNumber(secondsText, timed.seconds) || timed.seconds < 0.0)
             throw RenderError("--at expects a time in seconds (0 or more), got '" + secondsText +
                               "'");
         timed.setting = parseSetting(r.name, r.value("SECONDS ID=VALUE"));
         r.options.timedSettings.push_back(timed);
     },
     renderFile, true},
    {"--block", nullptr, "N", "frames per block, 1 to 65536", "512", "128",
     [](OptionReader& r)
     {
         const std::string& text = r.value("a block length");
         double n = 0.0;
         // n != floor(n) refuses "1.5". The range is checked before the cast, so the static_cast
         // always gets a value that fits in an int.
         if (!parseNumber(text, n) || n != std::floor(n) || n < 1.0 ||
             n > RenderOptions::maxBlockSize)
             throw RenderError("--block expects a whole number from 1 to " +
                               std::to_string(RenderOptions::maxBlockSize) + ", got '" + text +
                               "'");
         r.options.blockSize = static_cast<int>(n);
     },
     anyMode},
    {"--tail", nullptr, "SECONDS|auto", "after the input; auto ends once decayed, 60 s at most",
     "auto", "4",
     [](OptionReader& r)
     {
         // tailGiven is set even for "auto", so checkMode can refuse --tail with --impulse or
         // --list-presets whatever value it was given.
         r.options.tailGiven = true;
         const auto seconds = readSecondsOrAuto(r, true, "auto or seconds from 0 to 3600");
         r.options.autoTail = !seconds;
         if (seconds)
             r.options.tailSeconds = *seconds;
     },
     renderFile},
    {"--bits", nullptr, "16|24|32", "output samples, 32 is float", "32", "24",
     [](OptionReader& r)
     {
         const std::string& text = r.value("16, 24 or 32");
         if (text != "16" && text != "24" && text != "32")
             throw RenderError("--bits expects 16, 24 or 32, got '" + text + "'");
         // stoi cannot fail here, because the text is one of the three literals checked just
         // above.
         r.options.bits = std::stoi(text);
     },
     renderFile | renderImpulse},
    {"--seed", nullptr, "N", "fixed seed for the lowcut colour noise", "from the system", "1",
     [](OptionReader& r)
     {
         const std::string& text = r.value("a whole number");
         double seed = 0.0;
         // The 9e15 bound keeps the whole number below 2^53, so the double holds it exactly and
         // the cast to int64_t loses nothing.
         if (!parseNumber(text, seed) || seed != std::floor(seed) || std::abs(seed) > 9.0e15)
             throw RenderError("--seed expects a whole number, got '" + text + "'");
         r.options.seed = static_cast<std::int64_t>(seed);
     },
     anyMode},
    {"--rt60-out", nullptr, "FILE", "decay read-out in seconds, a line per block", "none",
     "rt60.txt", [](OptionReader& r) { r.options.decayReadoutOut = r.value("a file name"); },
     renderFile | renderImpulse},
    {"--state-in", nullptr, "FILE", "start from a saved plug-in state", "none", "a.state",
     [](OptionReader& r) { r.options.stateIn = r.value("a file name"); }, anyMode},
    {"--state-out", nullptr, "FILE", "save the plug-in state afterwards", "none", "a.state",
     [](OptionReader& r) { r.options.stateOut = r.value("a file name"); },
     renderFile | renderImpulse},
    {"--impulse", nullptr, "OUT.wav", "impulse response instead of an input file", "none", "ir.wav",
     [](OptionReader& r)
     {
         // Sets impulse mode directly; checkMode later refuses positional files, --tail and --at
         // alongside it.
         r.options.impulse = true;
         r.options.impulseOut = r.value("an output file");
     },
     startsClause},
    {"--rate", nullptr, "R", "impulse response's rate in Hz", "48000", "44100",
     [](OptionReader& r)
     {
         const std::string& text = r.value("a sample rate");
         double rate = 0.0;
         if (!parseNumber(text, rate) || rate != std::floor(rate) || rate < 8000.0 ||
             rate > 384000.0)
             throw RenderError("--rate expects a whole number of Hz from 8000 to 384000, got '" +
                               text + "'");
         r.options.impulseRate = rate;
         // rateGiven records that --rate appeared even if it names the default rate, so checkMode
         // can refuse it when an input file is rendered.
         r.options.rateGiven = true;
     },
     renderImpulse | compareGroups | listPresets},
    {"--seconds", nullptr, "S|auto",
     "impulse response's length; auto: until its slowest octave band has decayed 60 dB, 60 s at "
     "most",
     "auto", "5",
     [](OptionReader& r)
     {
         r.options.secondsGiven = true;
         // For --seconds, zero is refused, so only "auto" or a positive length up to 3600 gets
         // through.
         const auto seconds = readSecondsOrAuto(r, false, "auto or seconds above 0 up to 3600");
         r.options.autoLength = !seconds;
         if (seconds)
             r.options.impulseSeconds = *seconds;
     },
     renderImpulse | compareGroups | listPresets},
    {"--plot", nullptr, "FILE.png",
     "picture of envelope, decay curves, decay times and stereo figures", "none", "ir.png",
     [](OptionReader& r)
     {
         r.options.plot = r.value("a .png file name");
         // endsWith ignores case, so "IR.PNG" is accepted.
         if (!endsWith(r.options.plot, ".png"))
             throw RenderError("--plot writes PNG: name the file *.png, got '" + r.options.plot +
                               "'");
     },
     anyRender},
    {"--report", nullptr, "FILE.json", "decay times, stereo figures and settings as JSON", "none",
     "ir.json", [](OptionReader& r) { r.options.report = r.value("a .json file name"); }, anyMode},
    {"--bands", nullptr, "LIST", "octave bands measured", "125,250,500,1k,2k,4k,8k", "250,1k,4k",
     [](OptionReader& r)
     { r.options.bands = parseBands(r.value("a list of bands such as 125,1k,8k")); },
     anyRender},
    {"--compare", nullptr, "G1 G2 ...",
     "one impulse response per group of settings or preset in one picture", "none",
     "\"Large Hall\" \"Size=20 r_Feedback=40\"",
     [](OptionReader& r)
     {
         // Every following argument up to the next option or audio file is a group.
         while (!r.cursor.done() && r.cursor.peek().rfind("-", 0) != 0 &&
                !isAudioFileName(r.cursor.peek()))
             r.options.compare.push_back(parseGroup(r.cursor.next()));
         // The count covers every group appended so far, including groups from an earlier
         // --compare. A group that starts with '-' cannot be given, because the loop above stops
         // at it.
         if (r.options.compare.size() < 2)
             throw RenderError("--compare expects two or more groups of settings or presets, such "
                               "as \"Size=20 r_Feedback=40\" \"Large Hall\"");
     },
     startsClause},
    {"--list-params", nullptr, "", "parameters with names, units, ranges and defaults", nullptr, "",
     [](OptionReader& r) { r.options.listParams = true; }, startsClause},
    {"--list-presets", nullptr, "",
     "every preset with its category and T30, measured on its impulse response at mix 100", nullptr,
     "", [](OptionReader& r) { r.options.listPresets = true; }, startsClause},
    {"--table", nullptr, "FILE.md",
     "with --list-presets: the factory bank's measured figures as docs/presets.md", "none",
     "docs/presets.md",
     [](OptionReader& r)
     {
         r.options.table = r.value("a .md file name");
         if (!endsWith(r.options.table, ".md"))
             throw RenderError("--table writes Markdown: name the file *.md, got '" +
                               r.options.table + "'");
     },
     listPresets},
    {"--help", "-h", "", "this help", nullptr, "", [](OptionReader& r) { r.options.help = true; },
     startsClause},
};

const Option* findOption(const std::string& arg)
{
    // A linear search over the table; an alias such as "-h" matches the same row as its name.
    for (const auto& option : optionTable)
        if (arg == option.name || (option.alias != nullptr && arg == option.alias))
            return &option;
    return nullptr;
}

// A row of --help: a name in the left column, what it is or does after it.
std::string helpRow(std::string left, const std::string& text)
{
    // The left column is padded to 23 characters, or to one space past a longer name. "--block N"
    // (9 characters) gets 14 spaces, and a 25-character name gets just one.
    constexpr std::size_t column = 23;
    left.resize(std::max(column, left.size() + 1), ' ');
    return "  " + left + text;
}

// One line of --help: the option and its argument, what it does, its default and an example.
std::string helpLine(const Option& option)
{
    std::string left = option.name;
    if (option.alias != nullptr)
        left += std::string(", ") + option.alias;
    // Switches have an empty argument string, so nothing follows their name.
    if (*option.argument != '\0')
        left += std::string(" ") + option.argument;
    std::string line = helpRow(left, option.help);
    if (option.defaultText != nullptr)
        line += std::string("; default: ") + option.defaultText;
    // The example always repeats the option's name, so a switch's example is its name alone.
    line += std::string("; e.g. ") + option.name;
    if (*option.example != '\0')
        line += std::string(" ") + option.example;
    return line + "\n";
}

// A name and what it means, in a list of --help after the options.
struct HelpTopic
{
    const char* name;
    const char* text;
};

// The input files read.
const HelpTopic inputFormats[] = {
    {"WAV", "PCM 8, 16, 24 and 32-bit, 32-bit float; extensible (PCM or float)"},
    {"RF64", "as WAV, its sizes in a ds64 chunk"},
    {"AIFF", "PCM 8, 16, 24 and 32-bit"},
    {"AIFC", "'NONE', 'twos' and 'sowt' PCM, 'fl32' float"},
};

// What becomes of an input file whose header is damaged.
const HelpTopic inputDamage[] = {
    {"claims more audio", "renders what the file holds, with a warning"},
    {"claims less audio", "renders what the header gives, warning of the bytes after it"},
    {"streamed WAV", "data size 0 or 0xFFFFFFFF: read to the end of the file"},
    {"fields contradict", "exit 2 naming the field and both values; a bit depth or block align"},
    {"", "that the other fields outvote is ignored with a warning"},
    {"16 or 24-bit float", "exit 2: float or integer, nothing tells which"},
    {"second fmt or COMM", "the same: ignored with a warning; different: exit 2"},
    {"chunk beyond the end", "exit 2 naming its size (the audio's own: claims more audio)"},
};

// The modes the command line can ask for, checked once every option has been read.
void checkMode(RenderOptions& options, const std::vector<std::string>& positional)
{
    // --help and --list-params return before any other check: only positional arguments are
    // refused, and other options given with them are not examined.
    if (options.help || options.listParams)
    {
        if (!positional.empty())
            throw RenderError("unexpected argument '" + positional.front() + "'");
        return;
    }
    // Whether --bands was given is recorded before the default fills the list, so --list-presets
    // can still refuse an explicit --bands.
    const bool bandsGiven = !options.bands.empty();
    if (options.bands.empty())
        options.bands = DecayAnalysis::octaveCentres();
    if (!options.table.empty() && !options.listPresets)
        throw RenderError("--table goes with --list-presets");
    if (options.listPresets)
    {
        if (!positional.empty())
            throw RenderError("--list-presets renders impulse responses; unexpected argument '" +
                              positional.front() + "'");
        if (!options.compare.empty() || !options.preset.empty() || options.impulse ||
            !options.plot.empty() || !options.stateOut.empty() ||
            !options.decayReadoutOut.empty() || !options.timedSettings.empty() ||
            options.tailGiven || bandsGiven)
            throw RenderError("--list-presets measures every preset: leave out --compare, "
                              "--preset, --impulse, --plot, --state-out, --rt60-out, --at, "
                              "--tail and --bands");
        // Listing presets renders each one's impulse response, so impulse mode is switched on
        // here; this goes after the check that refuses an explicit --impulse.
        options.impulse = true;
        return;
    }
    // A comparison without an input file compares impulse responses.
    if (!options.compare.empty() && positional.empty())
        options.impulse = true;
    // The error message names --plot and --report as what lets options.analyses() pass.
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
        // An impulse render with no output WAV is still accepted when it writes something else: an
        // analysis, a saved state or a read-out file.
        if (options.impulseOut.empty() && !options.analyses() && options.stateOut.empty() &&
            options.decayReadoutOut.empty())
            throw RenderError("--impulse expects an output file");
        return;
    }
    // Reached only when rendering an input file, which uses its own rate and --tail instead.
    if (options.rateGiven)
        throw RenderError("--rate applies to --impulse; an input file renders at its own rate");
    if (options.secondsGiven)
        throw RenderError("--seconds applies to --impulse; use --tail with an input file");
    // File mode takes exactly two positional arguments, the first as input and the second as
    // output.
    if (positional.size() < 2)
        throw RenderError(positional.empty() ? "missing input and output files"
                                             : "missing output file");
    if (positional.size() > 2)
        throw RenderError("unexpected argument '" + positional[2] + "'");
    options.input = positional[0];
    options.output = positional[1];
}
} // namespace

// Builds one line per clause, and each line lists every option whose modes include that clause's
// bit. --rate, for example, is tagged renderImpulse|compareGroups|listPresets, so it appears on
// the impulse, compare and list-presets lines and not on the IN OUT line.
std::string RenderOptions::usage()
{
    // "Usage:" and "  or:" as GNU programs write them: help2man makes the manual page's SYNOPSIS
    // from these lines, one clause to a line.
    std::string text;
    for (const auto& clause : clauses)
    {
        text +=
            std::string(text.empty() ? "Usage: " : "  or:  ") + "lumasil-render " + clause.start;
        for (const auto& option : optionTable)
        {
            if ((option.modes & clause.mode) == 0)
                continue;
            text += std::string(" [") + option.name;
            if (*option.argument != '\0')
                text += std::string(" ") + option.argument;
            text += option.repeatable ? "]..." : "]";
        }
        text += "\n";
    }
    return text;
}

// The help text is the synopsis, a short description, one helpLine per option in table order, then
// the input formats, the handling of damaged headers, and the exit status.
std::string RenderOptions::helpText()
{
    std::string text = usage();
    text += "\n"
            "Renders a WAV or AIFF file (IN) through the Lumasil processor into a stereo WAV "
            "(OUT), or\n"
            "renders and measures its impulse response. One line per option: what, default, "
            "example.\n"
            "\n";
    for (const auto& option : optionTable)
        text += helpLine(option);
    text += "\nInput files (IN), mono or stereo, 1000 to 1536000 Hz:\n";
    for (const auto& format : inputFormats)
        text += helpRow(format.name, format.text) + "\n";
    text += "\nDamaged input headers:\n";
    for (const auto& damage : inputDamage)
        text += helpRow(damage.name, damage.text) + "\n";
    text += "\n"
            "Bad arguments and unreadable inputs exit with status 2 and one line naming the "
            "problem;\n"
            "nothing is written.\n";
    return text;
}

// An argument taken as an option's value is never looked up as an option itself: "--at -1 Size=3"
// passes "-1" to --at, which then refuses it as negative. A lone "-" is positional, because only
// arguments longer than one character can be unknown options.
RenderOptions RenderOptions::parse(const std::vector<std::string>& args)
{
    RenderOptions options;
    std::vector<std::string> positional;
    ArgumentCursor cursor(args);
    while (!cursor.done())
    {
        const std::string& arg = cursor.next();
        if (const auto* option = findOption(arg))
        {
            OptionReader reader(cursor, arg, options);
            option->read(reader);
        }
        else if (arg.size() > 1 && arg[0] == '-')
            throw RenderError("unknown option '" + arg + "'");
        else
            positional.push_back(arg);
    }
    // The mode is checked only after every option has been read, because the rules depend on the
    // whole combination, such as --tail together with --impulse, whatever their order.
    checkMode(options, positional);
    return options;
}
