#pragma once

#include "engine/Types.h"
#include "patch/objects/NumberBox.h"
#include "patch/objects/Scaler.h"

#include <array>
#include <cstddef>

namespace PatchEngine
{

// The ways into the main patcher: the box a value enters (a number box or the low-cut toggle),
// the scaler after the box, and the target that takes the value. The parameter table says which
// routes each parameter enters (the tank input gain feeds the tank and the input block); the mix
// ramp's box is entered only from inside, after the mix divider. Messages addressed to a box by
// its object name enter its route at the box, so the same table serves parameters and
// "valin"/"format" messages.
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
        tankLoopGain,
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
        lowCutFrequencyBox,
        inputLevelBox,
        outputLevelBox,
        decayBox,
        tankInputGainToTank,
        tankInputGainToDiffuser,
        modulationRateBox,
        dampingScaler,
        earlyShapeScaler,
        mixBox,
        mixRampBox,
        preDelayBox,
        sizeBox,
        highMidFrequencyBox,
        highMidGainBox,
        highCutFrequencyBox,
        modulationDepthBox,
        highMidQBox,
        decayReadoutBox,
        bassCrossoverBox,
        bassMultiplierBox,
        count
    };

    struct Route
    {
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
