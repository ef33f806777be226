// processBlock as a host drives it: 48 kHz, 512 frames, default parameters, lowcut off and on.
// "audio_x" is audio time per CPU time (a multiple of real time); "core_share" is its inverse.
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void processBlock(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceSystem;
    PluginProcessor processor;
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
    if (state.range(0) != 0)
    {
        auto* lowcut = processor.parameterState.getParameter("lowcut");
        lowcut->setValueNotifyingHost(1.0f);
    }

    // A few seconds of decaying tone, replayed, so the tank is busy rather than silent.
    juce::AudioBuffer<float> source(2, 48 * blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample(
                ch, i,
                0.3f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * (1 + ch) * i / sampleRate) *
                                          std::exp(-2.0 * i / sampleRate)));
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    int block = 0;
    for (auto _ : state)
    {
        const int offset = (block++ % 48) * blockSize;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, source, ch, offset, blockSize);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["audio_x"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blockSize / sampleRate,
                           benchmark::Counter::kIsRate);
    // CPU time over audio time: the share of one core the plug-in needs in real time.
    state.counters["core_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blockSize / sampleRate,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["s_per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blockSize,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(processBlock)->ArgName("lowcut")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
