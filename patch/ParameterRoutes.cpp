#include "patch/ParameterRoutes.h"

#include "patch/MainParameterTable.h"

namespace PatchEngine
{

namespace
{
using P = MainParameterTable;
using R = ParameterRoutes;
using B = ParameterRoutes::Box;
using T = ParameterRoutes::Target;

constexpr NumberBox unbounded()
{
    return NumberBox{};
}

constexpr NumberBox bounded(double lo, double hi)
{
    NumberBox box{};
    box.hasMinimum = box.hasMaximum = true;
    box.minimum = lo;
    box.maximum = hi;
    return box;
}

constexpr NumberBox atMost(double hi)
{
    NumberBox box{};
    box.hasMaximum = true;
    box.maximum = hi;
    return box;
}

constexpr Scaler scale(double inLow, double inHigh, double outLow, double outHigh)
{
    return Scaler{inLow, inHigh, outLow, outHigh, 1.0};
}

constexpr Scaler noScaler{};
} // namespace

// The boxes' bounds are the patch's own and wider than the parameter ranges in places
// (low cut 10...1500 against 10...800): kept as they are.
const std::array<ParameterRoutes::Route, ParameterRoutes::count> ParameterRoutes::table = {{
    // parameter, box object, box, box bounds, scaled, scaler, target
    {P::lowcut, "toggle_obj-37", B::toggle, unbounded(), false, noScaler, T::inputLowCutSwitch},
    {P::low_cut, "number_obj-24", B::number, bounded(10, 1500), false, noScaler,
     T::lowCutFrequency},
    {P::preq_level, "number_obj-68", B::number, bounded(-100, 100), false, noScaler, T::inputLevel},
    {P::post_level, "number_obj-87", B::number, bounded(-100, 100), false, noScaler,
     T::outputLevel},
    {P::r_Feedback, "number_obj-35", B::number, bounded(0, 100), true, scale(0, 100, 0.1, 1.0),
     T::tankFeedback},
    {P::r_InGain, nullptr, B::none, unbounded(), true, scale(0, 100, 0, 2), T::tankInputGain},
    {P::r_InGain, nullptr, B::none, unbounded(), true, scale(0, 100, 0, 1), T::diffuserInputGain},
    {P::lfo1_rate, nullptr, B::number, atMost(10), false, noScaler, T::modulationRate},
    {P::r_Damp, nullptr, B::none, unbounded(), true, scale(100, 0, 500, 16000),
     T::dampingFrequency},
    {P::apf_g, nullptr, B::none, unbounded(), true, scale(0, 10, 0.5, 0.99), T::diffusionGain},
    {P::mix, "number_obj-139", B::number, bounded(0, 100), false, noScaler, T::mixDivider},
    {noParameter, "number_obj-136", B::number, unbounded(), false, noScaler, T::mixRamp},
    {P::pre_del, nullptr, B::number, atMost(500), false, noScaler, T::preDelay},
    {P::Size, "number_obj-20", B::number, bounded(0, 100), true, scale(0, 100, 0.2, 2.0), T::size},
    {P::himidfq, "number_obj-105", B::number, bounded(1000, 8000), false, noScaler,
     T::highMidFrequency},
    {P::himid_lev, "number_obj-103", B::number, bounded(-18, 18), false, noScaler, T::highMidGain},
    {P::high_cut, "number_obj-6", B::number, bounded(300, 20000), false, noScaler,
     T::highCutFrequency},
    {P::lfo1_bw, nullptr, B::number, atMost(10), false, noScaler, T::modulationDepth},
    {P::himid_qf, "number_obj-43", B::number, bounded(0.5, 7), false, noScaler, T::highMidQ},
    {P::rt60_param, "number_obj-42", B::number, unbounded(), false, noScaler, T::display},
    {P::xover, "number_obj-50", B::number, bounded(400, 8000), false, noScaler,
     T::crossoverFrequency},
    {P::bass_mult, "number_obj-120", B::number, bounded(0, 4), false, noScaler, T::bassMultiplier},
}};

std::size_t ParameterRoutes::findByObject(ObjectId objectId)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        if (table[i].boxObject != nullptr && messageTag(table[i].boxObject) == objectId)
            return i;
    }
    return count;
}

} // namespace PatchEngine
