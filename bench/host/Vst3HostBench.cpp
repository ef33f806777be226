// processBlock through a built VST3, loaded by the framework's own VST3 hosting as a host loads
// it: 48 kHz / 512 frames, default parameters, lowcut off and on, a second of decaying tones
// replayed so that the tank is busy. The bundle is the one LUMASIL_VST3_BUNDLE names when set
// (another build's: scripts/bench-vst3.sh runs two builds in turn), else this build tree's.
// "core_share" is CPU time over audio time: the share of one core the plug-in needs in real time.
#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::String bundlePath()
{
    const char* given = std::getenv("LUMASIL_VST3_BUNDLE");
    return given != nullptr && *given != '\0' ? juce::String(given)
                                              : juce::String(LUMASIL_VST3_BUNDLE);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundlePath());
    if (found.isEmpty())
    {
        error = "no VST3 at " + bundlePath();
        return nullptr;
    }
    return format.createInstanceFromDescription(*found[0], sampleRate, blockSize, error);
}

void vst3ProcessBlock(benchmark::State& state)
{
    const bool lowcut = state.range(0) != 0;
    const juce::ScopedJuceInitialiser_GUI juceSystem;
    juce::String error;
    auto plugin = loadPlugin(error);
    if (plugin == nullptr)
    {
        state.SkipWithError(error.toRawUTF8());
        return;
    }
    plugin->setPlayConfigDetails(2, 2, sampleRate, blockSize);
    plugin->prepareToPlay(sampleRate, blockSize);
    // A host finds a parameter by its name.
    juce::AudioProcessorParameter* lowcutSwitch = nullptr;
    for (auto* p : plugin->getParameters())
        if (p->getName(100) == "Low-cut switch")
            lowcutSwitch = p;
    if (lowcutSwitch == nullptr)
    {
        state.SkipWithError("the plug-in has no parameter named \"Low-cut switch\"");
        return;
    }
    lowcutSwitch->setValueNotifyingHost(lowcut ? 1.0f : 0.0f);

    const int blocks = static_cast<int>(sampleRate) / blockSize;
    juce::AudioBuffer<float> source(2, blocks * blockSize);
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
        const int offset = (block++ % blocks) * blockSize;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, source, ch, offset, blockSize);
        plugin->processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    plugin->releaseResources();

    const double frames = double(state.iterations()) * blockSize;
    state.counters["core_share"] = benchmark::Counter(
        frames / sampleRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(lowcut ? "lowcut on" : "lowcut off");
}
} // namespace

BENCHMARK(vst3ProcessBlock)
    ->ArgNames({"lowcut"})
    ->Arg(0)
    ->Arg(1)
    ->ComputeStatistics("min", [](const std::vector<double>& v)
                        { return *std::min_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMicrosecond);
