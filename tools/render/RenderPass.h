#pragma once

#include "processor/PluginProcessor.h"
#include "tools/render/RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// One render: the processor run block by block, as a host runs it, over a file or a unit impulse.

// What a render feeds the processor, and for how long.
struct RenderPlan
{
    juce::AudioFormatReader* reader = nullptr; // null: a unit impulse
    juce::int64 inputFrames = 0;
    bool autoEnd = true;
    juce::int64 maxTailFrames = 0;
};

// Where each rendered block goes: the output file, the copy kept for measuring, the read-out's
// lines.
class BlockOutputs
{
public:
    BlockOutputs(juce::AudioFormatWriter* wavWriter, std::string wavName,
                 juce::FileOutputStream* readoutStream, bool keepCopy);
    void take(const juce::AudioBuffer<float>& buffer, int frames, double readout);

    std::vector<std::vector<double>> captured; // both channels, when a copy is kept

private:
    juce::AudioFormatWriter* writer;
    std::string name;
    juce::FileOutputStream* decayReadoutStream;
    bool capture;
};

// How far a render has come, on a terminal: shown after its first second, four times a second.
class Progress
{
public:
    Progress(bool enabled, std::ostream& stream, double rate, std::string label);
    void update(juce::int64 framesDone, juce::int64 framesPlanned, bool inTail);
    void finish();

private:
    using Clock = std::chrono::steady_clock;
    bool show;
    std::ostream& err;
    double sampleRate;
    std::string what;
    Clock::time_point start;
    double lastShown = 0.0;
    bool shown = false;
};

struct RenderRun
{
    juce::int64 frames = 0;
    double readout = 0.0; // the decay read-out at the end
};

// Applies a setting at its time, as the command applies every setting.
using SettingApplier = std::function<void(const RenderOptions::Setting&)>;

// Prepares the processor and renders the plan through it into the outputs. For an impulse, the
// settings glide into place first; --at settings apply at the first block at or after their time.
RenderRun renderThrough(PluginProcessor& processor, const RenderOptions& options,
                        const RenderPlan& plan, double sampleRate, BlockOutputs& outputs,
                        const SettingApplier& applyTimed, Progress& progress);
