/*
 * Returns the table's editor label for a known identifier; any index not below count means the
 * identifier is unknown, so the fallback is returned.
 */
#include "editor/EditorLabels.h"

#include "patch/ParameterTable.h"

juce::String editorLabel(const juce::String& parameterId, const juce::String& fallback)
{
    using PatchEngine::ParameterTable;
    const auto index = ParameterTable::find(parameterId.toStdString());
    return index < ParameterTable::count ? juce::String(ParameterTable::row(index).host.editorLabel)
                                         : fallback;
}
