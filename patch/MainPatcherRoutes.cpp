#include "patch/MainPatcher.h"

#include "engine/maths/Maths.h"
#include "patch/SignalChain.h"
#include "patch/blocks/Tank.h"
#include "patch/subpatchers/CutFilters.h"
#include "patch/subpatchers/HighMid.h"
#include "patch/subpatchers/InputLevel.h"
#include "patch/subpatchers/InputLowCut.h"
#include "patch/subpatchers/OutputLevel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PatchEngine
{

using P = ParameterTable;
using Target = ParameterRoutes::Target;

namespace
{
// The tail rule's constants. The read-out assumes the loop loses Tank::decayLoopGain on top of the
// loop gain; the tail is the time to fall 90 dB instead of 60, with a quarter more for what the
// estimate leaves out (modulation, the soft saturation in the loop); and before the decay sets in,
// sound builds up through the input diffusion and the first passes round the tank: measured at up
// to four loop times (small decay at the largest size).
constexpr double tailDecayFactor = 1.5 * 1.25;
constexpr double tailBuildUpLoops = 4.0;

// The mix parameter is a percentage; the ramp runs from 0 (dry) to 1 (wet).
constexpr double mixDivisor = 100.0;

// What the tank's size and loop-gain inlets let through.
double tankSizeInlet(double v)
{
    return P::clamp(v, 0.2, 2);
}

double tankLoopGainInlet(double v)
{
    return P::clamp(v, 0, 1);
}
} // namespace

void MainPatcher::routeParameter(ParameterIndex index, double value)
{
    const auto& input = P::row(index).input;
    for (std::size_t i = 0; i < input.routeCount; ++i)
        enterRoute(input.route[i], value);
    if (P::row(index).isRamped())
        parameterRamps[rampSlot(index)].setTarget(value, timing);
}

void MainPatcher::enterRoute(std::size_t route, double value)
{
    const auto& row = ParameterRoutes::table[route];
    double v = value;
    switch (row.box)
    {
    case ParameterRoutes::Box::toggle:
        v = lowCutToggle.set(v);
        break;
    case ParameterRoutes::Box::number:
        v = routeBoxes[route].set(v);
        break;
    case ParameterRoutes::Box::none:
        break;
    }
    deliver(row.target, row.scale(v));
}

void MainPatcher::deliver(Target target, double v)
{
    auto& c = *chain;
    // A number into a subpatcher's inlet first brings its clock to the main patcher's
    // time, so that its ramp starts at the same sample offset.
    auto atNow = [this](SubpatcherBase& sub) { sub.updateTime(timing.patcherTime); };
    switch (target)
    {
    case Target::inputLowCutSwitch:
        inlets.lowCutSwitch = v;
        atNow(*c.inputLowCut);
        c.inputLowCut->setSwitch(v);
        break;
    case Target::lowCutFrequency:
        inlets.lowCutFrequency = v;
        atNow(*c.lowCut);
        c.lowCut->setCutoff(v);
        break;
    case Target::highCutFrequency:
        inlets.highCutFrequency = v;
        atNow(*c.highCut);
        c.highCut->setCutoff(v);
        break;
    case Target::inputLevel:
        inlets.inputLevel = v;
        atNow(*c.inputLevel);
        c.inputLevel->setLevel(v);
        break;
    case Target::outputLevel:
        inlets.outputLevel = v;
        atNow(*c.outputLevel);
        c.outputLevel->setLevel(v);
        break;
    case Target::highMidFrequency:
        inlets.highMidFrequency = v;
        atNow(*c.highMid);
        c.highMid->setFrequency(v);
        break;
    case Target::highMidGain:
        inlets.highMidGain = v;
        atNow(*c.highMid);
        c.highMid->setGain(v);
        break;
    case Target::highMidQ:
        inlets.highMidQ = v;
        atNow(*c.highMid);
        c.highMid->setQ(v);
        break;
    case Target::tankLoopGain:
        c.tank.setLoopGain(tankLoopGainInlet(v));
        break;
    case Target::tankInputGain:
        c.tank.setInputGain(P::clamp(v, 0, 1));
        break;
    case Target::diffuserInputGain:
        c.inputDiffuser.setInputGain(P::clamp(v, 0, 1));
        break;
    case Target::modulationRate:
        c.tank.setModulationRate(v);
        c.inputDiffuser.setModulationRate(v);
        break;
    case Target::modulationDepth:
        c.tank.setModulationDepth(v);
        c.inputDiffuser.setModulationDepth(v);
        break;
    case Target::dampingFrequency:
    {
        const double hz = P::clamp(v, 200, 12000);
        c.tank.setDampingFrequency(hz);
        c.inputDiffuser.setDampingFrequency(hz);
        break;
    }
    case Target::diffusionGain:
        c.inputDiffuser.setDiffusionGain(P::clamp(earlyShapeToDiffusionGain.input(v), -1, 1));
        break;
    case Target::preDelay:
        c.inputDiffuser.setPreDelay(v);
        break;
    case Target::size:
    {
        const double size = tankSizeInlet(v);
        c.tank.setSize(size);
        c.inputDiffuser.setSize(size);
        break;
    }
    case Target::crossoverFrequency:
        c.tank.setCrossoverFrequency(v);
        break;
    case Target::bassMultiplier:
        c.tank.setBassMultiplier(P::clamp(v, 0.25, 2));
        break;
    case Target::mixDivider:
        enterRoute(ParameterRoutes::mixRampBox, v / mixDivisor);
        break;
    case Target::mixRamp:
        mixRamp.setTarget(v, timing);
        break;
    case Target::display:
        break;
    }
}

double MainPatcher::settledDecayReadout(double size, double decay)
{
    // A parameter's value as its route hands it on, through a box as the patch starts with it
    // (the format of a box changes only by a message).
    auto routed = [](ParameterIndex index, std::size_t route, double value)
    {
        const auto& row = ParameterRoutes::table[route];
        NumberBox box = row.boxInitial;
        return row.scale(box.set(P::constrain(index, value)));
    };
    const double tankSize = tankSizeInlet(routed(P::size, ParameterRoutes::sizeBox, size));
    const double loopGain = tankLoopGainInlet(routed(P::decay, ParameterRoutes::decayBox, decay));
    return decayReadoutOf(Tank::decayEstimate(tankSize, Tank::decayLogOf(loopGain)));
}

} // namespace PatchEngine

namespace PatchEngine
{

// The rule, fitted on impulse responses (the last sample above -90 dB of the peak):
//   loop  = read-out * -log10(0.93 g) / 3          the loop time the read-out is based on
//   decay = 3 * loop / -log10(g * max(1, bass))    60 dB of the slowest band
//   tail  = pre-delay + 4 * loop + 1.5 * 1.25 * decay, at most tailCapSeconds
// with g the loop gain set by the decay parameter. The read-out counts an extra loss of 0.93 that
// the bass band does not have, which is why it reads short (5.10 s against 5.95 s measured at the
// defaults); a bass multiplier above 1 stretches the bass further, and a bass loop gain of 1 or
// more never decays at all.
double MainPatcher::tailSeconds(const TailSettings& settings)
{
    if (settings.frozen)
        return std::numeric_limits<double>::infinity();
    const double readout = settings.decayReadout;
    // With no read-out, or a nonsense one, the safe answer is long.
    if (!(readout > 0) || !std::isfinite(readout))
        return tailCapSeconds;

    // The loop gain the decay parameter sets, through its route and the tank's inlet.
    const auto& route = ParameterRoutes::table[ParameterRoutes::decayBox];
    const double gain = tankLoopGainInlet(route.scale(std::clamp(settings.decay, 0.0, 100.0)));
    const double slowestGain = gain * std::max(1.0, settings.bassMultiplier);
    if (!(slowestGain < 1.0))
        return tailCapSeconds;

    const double loop = readout * -Maths::log10(Tank::decayLoopGain * gain) / 3.0;
    const double decay = 3.0 * loop / -Maths::log10(slowestGain);
    const double preDelay = std::max(0.0, settings.preDelayMs) / 1000.0;
    const double tail = preDelay + tailBuildUpLoops * loop + tailDecayFactor * decay;
    return std::isfinite(tail) ? std::min(tail, tailCapSeconds) : tailCapSeconds;
}

} // namespace PatchEngine
