#pragma once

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
    int blockSize = 512;
    bool autoTail = true;
    double tailSeconds = 0.0;
    int bits = 32;
    std::string rt60Out;
    std::string stateIn;
    std::string stateOut;
    bool listParams = false;
    bool help = false;

    static constexpr int maxBlockSize = 65536;
    static constexpr double maxAutoTailSeconds = 60.0;

    // Throws RenderError naming the problem.
    static RenderOptions parse(const std::vector<std::string>& args);
    static const char* usage();
};

// A problem with the command line or the files it names: one line, exit status 2.
class RenderError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
