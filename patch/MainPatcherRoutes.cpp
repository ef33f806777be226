#include "patch/MainPatcher.h"

#include "patch/SignalChain.h"
#include "patch/blocks/Tank.h"
#include "patch/subpatchers/HighCut.h"
#include "patch/subpatchers/HighMid.h"
#include "patch/subpatchers/InputLevel.h"
#include "patch/subpatchers/InputLowCut.h"
#include "patch/subpatchers/LowCut.h"
#include "patch/subpatchers/OutputLevel.h"

namespace PatchEngine
{

using P = ParameterTable;
using Target = ParameterRoutes::Target;

namespace
{
// The mix parameter is a percentage; the ramp runs from 0 (dry) to 1 (wet).
constexpr double mixDivisor = 100.0;

// What the tank's size and feedback inlets let through.
double tankSizeInlet(double v)
{
    return P::clamp(v, 0.2, 2);
}

double tankFeedbackInlet(double v)
{
    return P::clamp(v, 0, 1);
}
} // namespace

void MainPatcher::routeParameter(ParameterIndex index, double value)
{
    const auto& routes = P::row(index).routes;
    for (std::size_t i = 0; i < routes.count; ++i)
        enterRoute(routes.route[i], value);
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
        inlets.lowCut = v;
        atNow(*c.lowCut);
        c.lowCut->setCutoff(v);
        break;
    case Target::highCutFrequency:
        inlets.highCut = v;
        atNow(*c.highCut);
        c.highCut->setCutoff(v);
        break;
    case Target::inputLevel:
        inlets.preLevel = v;
        atNow(*c.inputLevel);
        c.inputLevel->setLevel(v);
        break;
    case Target::outputLevel:
        inlets.postLevel = v;
        atNow(*c.outputLevel);
        c.outputLevel->setLevel(v);
        break;
    case Target::highMidFrequency:
        inlets.highMidFreq = v;
        atNow(*c.highMid);
        c.highMid->setFrequency(v);
        break;
    case Target::highMidGain:
        inlets.highMidLevel = v;
        atNow(*c.highMid);
        c.highMid->setGain(v);
        break;
    case Target::highMidQ:
        inlets.highMidQ = v;
        atNow(*c.highMid);
        c.highMid->setQ(v);
        break;
    case Target::tankFeedback:
        c.tank.setFeedback(tankFeedbackInlet(v));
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

double MainPatcher::settledDecayReadout(double size, double feedback)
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
    const double tankFeedback =
        tankFeedbackInlet(routed(P::decay, ParameterRoutes::feedbackBox, feedback));
    return decayReadoutOf(Tank::decayEstimate(tankSize, Tank::decayLogOf(tankFeedback)));
}

} // namespace PatchEngine
