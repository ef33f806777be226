/*
 * Defines the route table, which carries a parameter value or box message from a number box or
 * toggle, through an optional scaler, to a target of the main patcher. It also provides the lookup
 * from a box's object name to its route. The rows must stay in the order of
 * ParameterRoutes::Index, because routes are addressed by that enum.
 */
#include "patch/ParameterRoutes.h"

namespace PatchEngine
{

namespace
{
using B = ParameterRoutes::Box;
using T = ParameterRoutes::Target;

// These helpers set a box's bounds: a default box, one with both bounds, or one with only an upper
// bound, as for the modulation boxes at 10 and pre-delay at 500.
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

// Builds a scaler from an input range onto an output range; the damping row gives its input range
// high to low, 100 down to 0, against 500 up to 16000.
constexpr Scaler scale(double inLow, double inHigh, double outLow, double outHigh)
{
    return Scaler{inLow, inHigh, outLow, outHigh, 1.0};
}

// Used by unscaled rows, whose scaled flag is false, so Route::scale never reads it.
constexpr Scaler noScaler{};
} // namespace

// The boxes' bounds are the patch's own and wider than the parameter ranges in places
// (low cut 10...1500 against 10...800): kept as they are.
const std::array<ParameterRoutes::Route, ParameterRoutes::count> ParameterRoutes::table = {{
    // box object, box, box bounds, scaled, scaler, target
    {"toggle_obj-37", B::toggle, unbounded(), false, noScaler, T::inputLowCutSwitch},
    {"number_obj-24", B::number, bounded(10, 1500), false, noScaler, T::lowCutFrequency},
    {"number_obj-68", B::number, bounded(-100, 100), false, noScaler, T::inputLevel},
    {"number_obj-87", B::number, bounded(-100, 100), false, noScaler, T::outputLevel},
    {"number_obj-35", B::number, bounded(0, 100), true, scale(0, 100, 0.1, 1.0), T::tankLoopGain},
    {nullptr, B::none, unbounded(), true, scale(0, 100, 0, 2), T::tankInputGain},
    {nullptr, B::none, unbounded(), true, scale(0, 100, 0, 1), T::diffuserInputGain},
    {nullptr, B::number, atMost(10), false, noScaler, T::modulationRate},
    {nullptr, B::none, unbounded(), true, scale(100, 0, 500, 16000), T::dampingFrequency},
    {nullptr, B::none, unbounded(), true, scale(0, 10, 0.5, 0.99), T::diffusionGain},
    {"number_obj-139", B::number, bounded(0, 100), false, noScaler, T::mixDivider},
    {"number_obj-136", B::number, unbounded(), false, noScaler, T::mixRamp},
    {nullptr, B::number, atMost(500), false, noScaler, T::preDelay},
    {"number_obj-20", B::number, bounded(0, 100), true, scale(0, 100, 0.2, 2.0), T::size},
    {"number_obj-105", B::number, bounded(1000, 8000), false, noScaler, T::highMidFrequency},
    {"number_obj-103", B::number, bounded(-18, 18), false, noScaler, T::highMidGain},
    {"number_obj-6", B::number, bounded(300, 20000), false, noScaler, T::highCutFrequency},
    {nullptr, B::number, atMost(10), false, noScaler, T::modulationDepth},
    {"number_obj-43", B::number, bounded(0.5, 7), false, noScaler, T::highMidQ},
    {"number_obj-42", B::number, unbounded(), false, noScaler, T::display},
    {"number_obj-50", B::number, bounded(400, 8000), false, noScaler, T::crossoverFrequency},
    {"number_obj-120", B::number, bounded(0, 4), false, noScaler, T::bassMultiplier},
}};

std::size_t ParameterRoutes::findByObject(ObjectId objectId)
{
    // A linear search that hashes each box name; rows without a name cannot be reached by
    // messages. Returns count, one past the last route, when nothing matches.
    for (std::size_t i = 0; i < count; ++i)
    {
        if (table[i].boxObject != nullptr && messageTag(table[i].boxObject) == objectId)
            return i;
    }
    return count;
}

} // namespace PatchEngine
