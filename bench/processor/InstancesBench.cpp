// Many instances on one thread, as a host's mixer runs its plug-ins: N processors process in
// turn, block by block, 48 kHz / 512 frames, pink noise in, default parameters, the fastest
// form of the loops. "per_instance" is the CPU time of one instance's block, "core_share" that
// as a share of one core; scripts/bench-instances.sh runs every N in rounds and gives each as a
// ratio to one instance measured in the same run. "heap_MB" is the memory each instance holds
// from the C allocator once it has played a second (all of it written, so all of it resident),
// "design_buffers_MB" the part of that which is the patch's 44 data references, and
// "max_resident_MB" the process's peak resident size, which counts the framework and the code
// too (meaningful for the first case a process runs).
#include "patch/blocks/CosineTable.h"
#include "patch/blocks/DelayLine.h"
#include "patch/blocks/InputDiffuser.h"
#include "patch/blocks/Tank.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Bytes in use from the C allocator, its heap and its own mappings together. The resident
// size of the process would not tell one instance's share: memory an earlier case freed stays
// resident and is reused.
double heapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

// A second of stereo pink noise (Paul Kellet's filter over white noise), the channels apart.
juce::AudioBuffer<float> pinkNoise(int frames, unsigned seed)
{
    juce::AudioBuffer<float> out(2, frames);
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    for (int ch = 0; ch < 2; ++ch)
    {
        float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        for (int i = 0; i < frames; ++i)
        {
            const float w = white(g);
            b0 = 0.99886f * b0 + w * 0.0555179f;
            b1 = 0.99332f * b1 + w * 0.0750759f;
            b2 = 0.96900f * b2 + w * 0.1538520f;
            b3 = 0.86650f * b3 + w * 0.3104856f;
            b4 = 0.55000f * b4 + w * 0.5329522f;
            b5 = -0.7616f * b5 - w * 0.0168980f;
            out.setSample(ch, i, 0.05f * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362f));
            b6 = w * 0.115926f;
        }
    }
    return out;
}

void instances(benchmark::State& state)
{
    const int count = int(state.range(0));
    const juce::ScopedJuceInitialiser_GUI juceSystem;
    const int blocks = int(sampleRate) / blockSize;
    const juce::AudioBuffer<float> source = pinkNoise(blocks * blockSize, 5);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;

    const double heapBefore = heapBytes();
    std::vector<std::unique_ptr<PluginProcessor>> processors;
    for (int i = 0; i < count; ++i)
    {
        processors.push_back(std::make_unique<PluginProcessor>());
        processors.back()->setRateAndBufferSizeDetails(sampleRate, blockSize);
        processors.back()->prepareToPlay(sampleRate, blockSize);
    }
    // Each instance a block of its own of the noise, as tracks of a session differ.
    int block = 0;
    auto playOneBlockEach = [&]
    {
        for (int i = 0; i < count; ++i)
        {
            const int offset = ((block + 7 * i) % blocks) * blockSize;
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, 0, source, ch, offset, blockSize);
            processors[size_t(i)]->processBlock(buffer, midi);
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        }
        ++block;
    };
    for (int b = 0; b < blocks; ++b)
        playOneBlockEach();
    const double heap = heapBytes() - heapBefore;

    for (auto _ : state)
        playOneBlockEach();

    const double instanceBlocks = double(state.iterations()) * count;
    state.counters["per_instance"] = benchmark::Counter(
        instanceBlocks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_share"] =
        benchmark::Counter(instanceBlocks * blockSize / sampleRate,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heap_MB"] = heap / count / 1e6;
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["max_resident_MB"] = double(usage.ru_maxrss) * 1024 / 1e6;
    // The delay lines' buffers (one second each, rounded up to a power of two) and the table.
    const double lines = double(PatchEngine::Tank::numDelayLines) +
                         double(PatchEngine::InputDiffuser::numDelayLines);
    state.counters["design_buffers_MB"] =
        (lines * double(PatchEngine::DelayLine::bufferSizeFor(sampleRate)) +
         double(PatchEngine::CosineTable::size)) *
        sizeof(double) / 1e6;
}

} // namespace

BENCHMARK(instances)
    ->ArgName("instances")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->ComputeStatistics("min", [](const std::vector<double>& v)
                        { return *std::min_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMicrosecond);
