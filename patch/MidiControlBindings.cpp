#include "patch/MidiControlBindings.h"

#include "patch/MainParameterTable.h"

namespace PatchEngine
{

const std::array<MidiControlBindings::Binding, 10>& MidiControlBindings::bindings()
{
    using P = MainParameterTable;
    static const std::array<Binding, 10> table = {{
        {1, -1, P::lowcut},
        {9, -1, P::preq_level},
        {6, -1, P::mix},
        {1, -1, P::low_cut},
        {5, -1, P::himidfq},
        {9, -1, P::post_level},
        {6, -1, P::himid_lev},
        {7, -1, P::high_cut},
        {6, -1, P::himid_qf},
        {5, -1, P::xover},
    }};
    return table;
}

} // namespace PatchEngine
