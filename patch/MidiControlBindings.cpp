/*
 * Holds the control-change bindings that dispatch scans; every entry accepts any channel, and
 * controllers 1, 5, 6 and 9 each drive more than one parameter.
 */
#include "patch/MidiControlBindings.h"

#include "patch/ParameterTable.h"

namespace PatchEngine
{

const std::array<MidiControlBindings::Binding, 10>& MidiControlBindings::bindings()
{
    using P = ParameterTable;
    // Built once on first call; dispatch reports matches in this row order.
    static const std::array<Binding, 10> table = {{
        {1, -1, P::lowCutSwitch},
        {9, -1, P::inputLevel},
        {6, -1, P::mix},
        {1, -1, P::lowCutFrequency},
        {5, -1, P::highMidFrequency},
        {9, -1, P::outputLevel},
        {6, -1, P::highMidGain},
        {7, -1, P::highCutFrequency},
        {6, -1, P::highMidQ},
        {5, -1, P::bassCrossover},
    }};
    return table;
}

} // namespace PatchEngine
