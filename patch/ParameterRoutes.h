#pragma once

#include "engine/Types.h"
#include "patch/objects/NumberBox.h"
#include "patch/objects/Scaler.h"

#include <array>
#include <cstddef>
#include <limits>

namespace PatchEngine
{

// Where each parameter goes inside the main patcher: the box it enters (a number box
// or the low-cut toggle), the scaler after the box, and the target that takes the value.
// A parameter may have several routes (r_InGain feeds the tank and the input block); they
// run in table order. Messages addressed to a box by its object name enter its route at
// the box, so the same table serves parameters and "valin"/"format" messages.
struct ParameterRoutes
{
    enum class Box
    {
        none,
        toggle,
        number,
    };

    // What a route delivers to. The clamps that the blocks' inlets apply live with the
    // targets, in MainPatcher::deliver.
    enum class Target
    {
        inputLowCutSwitch,
        lowCutFrequency,
        highCutFrequency,
        inputLevel,
        outputLevel,
        highMidFrequency,
        highMidGain,
        highMidQ,
        tankFeedback,
        tankInputGain,
        diffuserInputGain,
        modulationRate,
        modulationDepth,
        dampingFrequency,
        diffusionGain,
        preDelay,
        size,
        crossoverFrequency,
        bassMultiplier,
        mixDivider,
        mixRamp,
        display, // shown, but nothing downstream
    };

    // Routes by role; the order is the table's.
    enum Index : std::size_t
    {
        lowCutSwitch,
        lowCutBox,
        inputLevelBox,
        outputLevelBox,
        feedbackBox,
        inputGainToTank,
        inputGainToDiffuser,
        modulationRateBox,
        dampingToHz,
        diffusionScaler,
        mixBox,
        mixRampBox,
        preDelayBox,
        sizeBox,
        highMidFrequencyBox,
        highMidGainBox,
        highCutBox,
        modulationDepthBox,
        highMidQBox,
        decayBox,
        crossoverBox,
        bassMultiplierBox,
        count
    };

    // Marks a route that no parameter enters (only messages to its box reach it).
    static constexpr std::size_t noParameter = std::numeric_limits<std::size_t>::max();

    struct Route
    {
        std::size_t parameter;
        const char* boxObject; // object name for messages; null when none reaches it
        Box box;
        NumberBox boxInitial; // bounds of a number box
        bool scaled;
        Scaler scaler;
        Target target;

        // The value leaving the route's scaler for a value leaving its box.
        double scale(double boxed) const { return scaled ? scaler.map(boxed) : boxed; }
    };

    static const std::array<Route, count> table;

    // The route whose box carries this object name, or count.
    static std::size_t findByObject(ObjectId objectId);
};

} // namespace PatchEngine
