#pragma once

#include "engine/EngineCore.h"
#include "engine/EventVariant.h"

#include <memory>
#include <vector>

namespace PatchEngine::testing
{

// What a number box takes: a value, and the display format its value is shown in.
constexpr MessageTag valin = messageTag("valin");
constexpr MessageTag format = messageTag("format");

// Runs one subpatcher as the top patcher of a real engine core, so that message times are
// placed inside blocks by the engine's clock exactly as in the plug-in.
template <typename P>
class SubpatcherHarness
{
public:
    SubpatcherHarness(double sampleRate, size_t maxBlock, size_t numInputs = 2)
        : inputs(numInputs, std::vector<double>(maxBlock, 0.0)),
          outputs(2, std::vector<double>(maxBlock, 0.0))
    {
        patcher = new P;
        engine.setPatcher(UniquePtr<PatcherInterface>(patcher));
        engine.prepareToProcess(sampleRate, maxBlock);
    }

    // A number message to one of the patcher's objects, `delayMs` after the next block start.
    void message(MessageTag tag, ObjectId objectId, double value, double delayMs = 0.0)
    {
        MessageEvent e;
        e.tag = tag;
        e.objectId = objectId;
        e.time = engine.getCurrentTime() + delayMs;
        e.numValue = value;
        engine.scheduleEvent(e);
    }

    void fillInputs(double value)
    {
        for (auto& channel : inputs)
            std::fill(channel.begin(), channel.end(), value);
    }

    // Renders n frames from `inputs` into `outputs`.
    void process(size_t n)
    {
        std::vector<const double*> in;
        for (auto& channel : inputs)
            in.push_back(channel.data());
        double* out[2] = {outputs[0].data(), outputs[1].data()};
        engine.process(in.data(), in.size(), out, 2, n);
    }

    EngineCore engine;
    P* patcher = nullptr;
    std::vector<std::vector<double>> inputs;
    std::vector<std::vector<double>> outputs;
};

} // namespace PatchEngine::testing
