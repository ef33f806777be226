#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The renderer's command line, parsed but not yet checked against the plug-in's parameters.
struct RenderOptions
{
    struct Setting
    {
        std::string id;
        double value = 0.0;
    };
    struct TimedSetting
    {
        double seconds = 0.0;
        Setting setting;
    };

    std::string input;
    std::string output;
    std::vector<Setting> settings;
    std::vector<TimedSetting> timedSettings; // in command-line order
    std::string preset;                      // a preset's name or file, applied before --set
    int blockSize = 512;
    bool autoTail = true;
    double tailSeconds = 0.0;
    int bits = 32;
    std::string decayReadoutOut;
    std::string stateIn;
    std::string stateOut;
    bool listParams = false;
    bool help = false;
    // Every preset's impulse response measured; --table writes the factory bank's as Markdown.
    bool listPresets = false;
    std::string table;

    // Impulse response instead of an input file: --impulse names its WAV (may stay empty when
    // only a plot or report is wanted, as with --compare).
    bool impulse = false;
    std::string impulseOut;
    bool autoLength = true; // --seconds auto
    double impulseSeconds = 0.0;
    double impulseRate = 48000.0;
    bool rateGiven = false;
    bool secondsGiven = false;
    bool tailGiven = false;

    std::string plot;
    std::string report;
    std::vector<double> bands; // octave centres to analyse, in ascending order
    // Each group's settings apply on top of the common --set ones; the text is the group as given.
    // A group may begin with a preset's name ("Large Hall Size=40"), which then takes the place of
    // --preset for that group.
    struct Group
    {
        std::string text;
        std::string preset;
        std::vector<Setting> settings;
    };
    std::vector<Group> compare;
    std::optional<std::int64_t> seed;

    bool analyses() const { return !plot.empty() || !report.empty(); }

    static constexpr int maxBlockSize = 65536;
    static constexpr double maxAutoTailSeconds = 60.0;

    // Throws RenderError naming the problem.
    static RenderOptions parse(const std::vector<std::string>& args);
    // The usage clauses, made from the option table.
    static std::string usage();
    // One line per option, with its default and an example.
    static std::string helpText();
};

// A problem with the command line or the files it names: one line, exit status 2.
class RenderError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
