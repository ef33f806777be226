// processBlock as a host drives it, default parameters, for each compiled form of the reverb's
// loops (plain, SSE2, AVX2) and each setting: lowcut off and on at 48 kHz / 512 frames, lowcut
// off at 96 kHz / 64 frames, a silent tail at 48 kHz / 512 frames, and frozen after a second of
// tones, with the tones going on or silence in (the held loop must cost the same either way: no
// denormals in a loop that never decays). The plain form is the
// portable code every other form must match bit for bit, so its figure in the same run is the
// baseline the others are read against. "core_share" is CPU time over audio time: the share of one
// core the plug-in needs in real time.
#include "patch/blocks/kernels/Kernel.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

struct Setting
{
    double sampleRate;
    int blockSize;
    bool lowcut;
    // Silence after a second of tones: the tail rings out and then stays silent.
    bool silentTail;
    // Frozen after a second of tones.
    bool frozen = false;
};

const Setting settings[] = {{48000.0, 512, false, false},
                            {48000.0, 512, true, false},
                            {96000.0, 64, false, false},
                            {48000.0, 512, false, true},
                            // Rate and block size apart, to tell which one a difference comes from.
                            {96000.0, 512, false, false},
                            {48000.0, 64, false, false},
                            {48000.0, 512, false, false, true},
                            {48000.0, 512, false, true, true}};

void processBlock(benchmark::State& state)
{
    const auto kernel = PatchEngine::Kernel(state.range(0));
    const Setting setting = settings[state.range(1)];
    if (!PatchEngine::forceKernel(kernel))
    {
        state.SkipWithError("this processor cannot run that kernel");
        return;
    }
    const juce::ScopedJuceInitialiser_GUI juceSystem;
    PluginProcessor processor;
    processor.setRateAndBufferSizeDetails(setting.sampleRate, setting.blockSize);
    processor.prepareToPlay(setting.sampleRate, setting.blockSize);
    if (setting.lowcut)
        processor.parameterState.getParameter("lowcut")->setValueNotifyingHost(1.0f);

    // About a second of decaying tones, replayed, so the tank is busy rather than silent.
    const int blocks = int(setting.sampleRate) / setting.blockSize;
    juce::AudioBuffer<float> source(2, blocks * setting.blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample(ch, i,
                             0.3f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * (1 + ch) * i /
                                                                setting.sampleRate) *
                                                       std::exp(-2.0 * i / setting.sampleRate)));
    juce::AudioBuffer<float> buffer(2, setting.blockSize);
    juce::MidiBuffer midi;
    int block = 0;
    if (setting.silentTail || setting.frozen)
    {
        for (; block < blocks; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, 0, source, ch, block * setting.blockSize, setting.blockSize);
            processor.processBlock(buffer, midi);
        }
        if (setting.frozen)
            processor.parameterState.getParameter("freeze")->setValueNotifyingHost(1.0f);
        if (setting.silentTail)
            source.clear();
    }
    for (auto _ : state)
    {
        const int offset = (block++ % blocks) * setting.blockSize;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, source, ch, offset, setting.blockSize);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    PatchEngine::clearForcedKernel();

    const double frames = double(state.iterations()) * setting.blockSize;
    state.counters["core_share"] = benchmark::Counter(
        frames / setting.sampleRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(std::string(PatchEngine::kernelName(kernel)) +
                   (setting.lowcut ? " lowcut on " : " lowcut off ") +
                   std::to_string(int(setting.sampleRate)) + "/" +
                   std::to_string(setting.blockSize) + (setting.frozen ? " frozen" : "") +
                   (setting.silentTail ? " silent tail" : ""));
}

} // namespace

// The forms of one setting run one after another, so that on a shared machine they see much
// the same load.
BENCHMARK(processBlock)
    ->ArgNames({"kernel", "setting"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2, 3, 4, 5, 6, 7}})
    // On a machine shared with other work the least of several repetitions is the figure least
    // disturbed by it (run with --benchmark_repetitions).
    ->ComputeStatistics("min", [](const std::vector<double>& v)
                        { return *std::min_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMicrosecond);
