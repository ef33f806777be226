#include "processor/CurrentPreset.h"

#include "processor/FactoryBank.h"

#include <algorithm>

namespace
{
using Table = PatchEngine::ParameterTable;

const juce::Identifier nameProperty("name");
const juce::Identifier programProperty("program");
const juce::Identifier userProperty("user");
const juce::Identifier changedProperty("changed");

int programCount()
{
    return static_cast<int>(FactoryBank::presets().size());
}
} // namespace

const juce::Identifier CurrentPreset::stateType("preset");

// Choosing a preset in the editor, as one undo step: the values before and after, and which
// preset the sound came from before and after.
class CurrentPreset::Change : public juce::UndoableAction
{
public:
    Change(CurrentPreset& owner, Loaded before, Values normalisedBefore, Loaded after,
           Values normalisedAfter)
        : owner(owner), before(std::move(before)), normalisedBefore(normalisedBefore),
          after(std::move(after)), normalisedAfter(normalisedAfter)
    {
    }

    // The first perform comes when the change is recorded, with everything already in place.
    bool perform() override { return apply(normalisedAfter, after); }
    bool undo() override { return apply(normalisedBefore, before); }

private:
    bool apply(const Values& normalised, const Loaded& loaded)
    {
        owner.setNormalised(normalised);
        owner.setLoaded(loaded, true);
        return true;
    }

    CurrentPreset& owner;
    const Loaded before;
    const Values normalisedBefore;
    const Loaded after;
    const Values normalisedAfter;
};

CurrentPreset::CurrentPreset(juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& state)
    : processor(p)
{
    for (std::size_t slot = 0; slot < Preset::settingCount; ++slot)
    {
        const char* id = Table::row(Preset::settings[slot]).id;
        parameters[slot] = state.getParameter(id);
        values[slot] = state.getRawParameterValue(id);
        jassert(parameters[slot] != nullptr && values[slot] != nullptr);
    }
    const auto& defaults = FactoryBank::presets().front();
    loaded.name = defaults.name;
    loaded.hasReference = true;
    loaded.reference = hostValuesOf(defaults);
}

CurrentPreset::Status CurrentPreset::status() const
{
    Loaded copy;
    {
        const juce::ScopedLock scoped(lock);
        copy = loaded;
    }
    return {copy.name, copy.program, copy.user, copy.file, differs(copy)};
}

void CurrentPreset::loadProgram(int program)
{
    const auto& bank = FactoryBank::presets();
    if (program < 0 || program >= static_cast<int>(bank.size()))
        return;
    load(bank[static_cast<std::size_t>(program)], program, {});
}

void CurrentPreset::load(const Preset& preset, int program, const juce::String& file,
                         juce::UndoManager* undoManager)
{
    Loaded before;
    {
        const juce::ScopedLock scoped(lock);
        before = loaded;
    }
    const auto normalisedBefore = normalisedValues();

    Values target{};
    for (std::size_t slot = 0; slot < Preset::settingCount; ++slot)
        target[slot] = parameters[slot]->convertTo0to1(static_cast<float>(preset.values[slot]));
    setNormalised(target);

    Loaded after;
    after.name = juce::String::fromUTF8(preset.name.c_str());
    // A user preset is not in the host's list: the host's program stays what it was.
    after.program = program >= 0 ? program : before.program;
    after.user = program < 0;
    after.file = file;
    after.hasReference = true;
    after.reference = currentValues();
    setLoaded(after, true);

    if (undoManager != nullptr)
    {
        undoManager->beginNewTransaction();
        undoManager->perform(new Change(*this, before, normalisedBefore, after, target));
    }
}

void CurrentPreset::setNormalised(const Values& normalised)
{
    // One gesture per parameter: hosts record each change like one made with the mouse, and
    // only the values that move are sent.
    for (std::size_t slot = 0; slot < Preset::settingCount; ++slot)
    {
        auto* parameter = parameters[slot];
        if (parameter->getValue() == normalised[slot])
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(normalised[slot]);
        parameter->endChangeGesture();
    }
}

void CurrentPreset::setLoaded(const Loaded& next, bool tellHostOfProgram)
{
    int previousProgram = 0;
    {
        const juce::ScopedLock scoped(lock);
        previousProgram = loaded.program;
        loaded = next;
        currentProgram.store(next.program, std::memory_order_relaxed);
    }
    // Also when the host chose the program itself: a VST3 host then reads every value again
    // (JUCE's wrapper asks it to when its program parameter lags behind). On Linux the wrapper
    // sends the new values themselves only with the next processed block while no editor is
    // open, and this is what makes the host look at them.
    if (tellHostOfProgram && next.program != previousProgram)
        processor.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withProgramChanged(true));
}

CurrentPreset::Values CurrentPreset::normalisedValues() const
{
    Values result{};
    for (std::size_t slot = 0; slot < Preset::settingCount; ++slot)
        result[slot] = parameters[slot]->getValue();
    return result;
}

CurrentPreset::Values CurrentPreset::currentValues() const
{
    Values result{};
    for (std::size_t slot = 0; slot < Preset::settingCount; ++slot)
        result[slot] = values[slot]->load(std::memory_order_relaxed);
    return result;
}

CurrentPreset::Values CurrentPreset::hostValuesOf(const Preset& preset) const
{
    Values result{};
    for (std::size_t slot = 0; slot < Preset::settingCount; ++slot)
    {
        const auto* parameter = parameters[slot];
        result[slot] = parameter->convertFrom0to1(
            parameter->convertTo0to1(static_cast<float>(preset.values[slot])));
    }
    return result;
}

bool CurrentPreset::differs(const Loaded& from) const
{
    return !from.hasReference || currentValues() != from.reference;
}

Preset CurrentPreset::capture(const juce::String& name, const juce::String& category) const
{
    Preset preset;
    preset.name = name.toStdString();
    preset.category = category.toStdString();
    const auto now = currentValues();
    for (std::size_t slot = 0; slot < Preset::settingCount; ++slot)
        preset.values[slot] = now[slot];
    return preset;
}

void CurrentPreset::markSaved(const juce::String& name, const juce::String& file)
{
    Loaded next;
    {
        const juce::ScopedLock scoped(lock);
        next = loaded;
    }
    next.name = name;
    next.user = true;
    next.file = file;
    next.hasReference = true;
    next.reference = currentValues();
    setLoaded(next, false);
}

juce::ValueTree CurrentPreset::toState() const
{
    const auto now = status();
    juce::ValueTree record(stateType);
    record.setProperty(nameProperty, now.name, nullptr);
    record.setProperty(programProperty, now.program, nullptr);
    record.setProperty(userProperty, now.user, nullptr);
    record.setProperty(changedProperty, now.changed, nullptr);
    return record;
}

void CurrentPreset::restore(const juce::ValueTree& record)
{
    const auto& bank = FactoryBank::presets();
    Loaded next;
    if (!record.isValid())
    {
        next.name = bank.front().name;
        next.hasReference = true;
        next.reference = hostValuesOf(bank.front());
    }
    else
    {
        // Whatever the state holds, the program is one the host can show and the name a label.
        const int program = record.getProperty(programProperty, 0);
        next.program = std::clamp(program, 0, programCount() - 1);
        next.name = record.getProperty(nameProperty)
                        .toString()
                        .substring(0, static_cast<int>(PresetText::maxLabelBytes));
        if (next.name.isEmpty())
            next.name = bank[static_cast<std::size_t>(next.program)].name;
        next.user = record.getProperty(userProperty, false);
        // Unchanged, the restored values are the preset's; changed, the state says so until the
        // next preset is loaded.
        next.hasReference = !static_cast<bool>(record.getProperty(changedProperty, false));
        if (next.hasReference)
            next.reference = currentValues();
    }
    // The host reads the restored program itself.
    setLoaded(next, false);
}
