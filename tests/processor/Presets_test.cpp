/*
 * Tests of the factory bank, the plain-text preset format, and the way a processor loads, marks
 * and stores presets. The pinned table fixes the name and category each program index must keep.
 * PresetText::write and parse are checked to round-trip, and to refuse bad text with a reason that
 * names the fault. Fixture tests drive a processor through setCurrentProgram, currentPreset.load
 * and parameter changes, and watch host values, patch values, host notifications, undo steps and
 * the status's name, changed and user flags. The last group saves state with stateOf, edits or
 * drops its preset record with withRecord, and checks what restore recovers.
 */
#include "processor/FactoryBank.h"
#include "processor/FactoryPresetFiles.h"
#include "processor/Preset.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <algorithm>
#include <set>

namespace
{
using Table = PatchEngine::ParameterTable;
// bank() is the list the processor's programs are checked against below, by count, by name and by
// index.
const auto& bank = FactoryBank::presets;

// The bank as hosts and saved sessions know it: a program is referred to by its place, so this
// list only ever grows at its end.
const struct
{
    // Compared exactly with each program's name and category, so renaming or recategorising a
    // preset means changing this table with it.
    const char* name;
    const char* category;
} pinnedBank[] = {
    {"Default Settings", "Default"},
    {"Small Bright Room", "Rooms"},
    {"Small Dark Room", "Rooms"},
    {"Medium Room", "Rooms"},
    {"Wooden Room", "Rooms"},
    {"Tight Ambience", "Ambience"},
    {"Wide Ambience", "Ambience"},
    {"Small Chamber", "Chambers"},
    {"Stone Chamber", "Chambers"},
    {"Warm Chamber", "Chambers"},
    {"Small Hall", "Halls"},
    {"Concert Hall", "Halls"},
    {"Large Hall", "Halls"},
    {"Dark Hall", "Halls"},
    {"Bright Hall", "Halls"},
    {"Short Plate", "Plates"},
    {"Bright Plate", "Plates"},
    {"Dark Vocal Plate", "Plates"},
    {"Long Plate", "Plates"},
    {"Vocal Room", "Vocals"},
    {"Vocal Chamber", "Vocals"},
    {"Vocal Hall", "Vocals"},
    {"Drum Room", "Drums"},
    {"Snare Plate", "Drums"},
    {"Big Drum Hall", "Drums"},
    {"Cathedral", "Long & special"},
    {"Dark Cavern", "Long & special"},
    {"Frozen Cloud", "Long & special"},
    {"Infinite Space", "Long & special"},
};

// The three host parameters a preset leaves alone. The parsing test refuses mix and preq_level in
// a file, and the program tests check that all three keep their values when the program changes.
const char* const levelIds[] = {"mix", "preq_level", "post_level"};

// The host value a preset's value becomes: on the parameter's steps.
float snapped(PluginProcessor& processor, Table::Index index, double value)
{
    // The parameter is looked up in the host's parameter state by the table row's id.
    auto* parameter = processor.parameterState.getParameter(Table::row(index).id);
    // Mapping to the normalised 0..1 range and back rounds the value onto whatever range and steps
    // the parameter has, and narrows it to float. If a parameter moved in whole steps, a preset
    // value of 27.6 would come back as 28. Comparisons then match what a host would hold.
    return parameter->convertFrom0to1(parameter->convertTo0to1(static_cast<float>(value)));
}

// Records what the processor tells its host.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor* p, int index, float) override
    {
        // Stores the parameter's name as the host shows it rather than its index, so the set can
        // be compared with names from the table's host rows; a value reported twice counts once.
        told.insert(p->getParameters()[index]->getName(100).toStdString());
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Counts only notifications flagged as a program change; other change details are ignored.
        programChanges += details.programChanged ? 1 : 0;
    }
    // Begins add one and ends take one away, so zero after a load means every gesture that was
    // opened was also closed.
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override
    {
        ++gestures;
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override
    {
        --gestures;
    }
    std::set<std::string> told;
    int programChanges = 0;
    int gestures = 0;
};

// A state as the processor writes it, with the preset's record replaced (or left out when
// `record` is invalid), like one from another version.
juce::MemoryBlock withRecord(const juce::MemoryBlock& block, const juce::ValueTree& record)
{
    // Reads the tree at the start of the processor's block; passing false reads from the block
    // without taking a copy.
    juce::MemoryInputStream in(block, false);
    auto tree = juce::ValueTree::readFromStream(in);
    // The processor's own preset child is removed first, so the result holds at most one record,
    // the given one.
    tree.removeChild(tree.getChildWithName("preset"), nullptr);
    // An invalid tree, as passed with {}, leaves the state with no record at all.
    if (record.isValid())
        tree.appendChild(record, nullptr);
    juce::MemoryBlock out;
    juce::MemoryOutputStream stream(out, false);
    tree.writeToStream(stream);
    stream.writeInt(640);
    stream.writeInt(280);
    // Flushes so that out holds every byte written before it is returned.
    stream.flush();
    return out;
}
} // namespace

TEST(FactoryBank, OrderAndNamesArePinned)
{
    // ASSERT rather than EXPECT: the loop below indexes pinnedBank by the bank's positions and
    // would run past the table if the counts differed.
    ASSERT_EQ(bank().size(), std::size(pinnedBank))
        << "presets are only ever added at the end of the bank, and to this table";
    std::set<std::string> names;
    for (std::size_t i = 0; i < bank().size(); ++i)
    {
        EXPECT_EQ(bank()[i].name, pinnedBank[i].name)
            << "program " << i << " moved: hosts and sessions refer to programs by index";
        EXPECT_EQ(bank()[i].category, pinnedBank[i].category) << bank()[i].name;
        // names is a set, and insert reports false for a name already seen, which fails this
        // check.
        EXPECT_TRUE(names.insert(bank()[i].name).second) << bank()[i].name << " twice";
    }
    // The bank holds one program more than there are factory preset files, so a file that failed
    // to load shortens the bank and fails here.
    EXPECT_EQ(bank().size(), FactoryPresetFiles::count + 1)
        << "a factory file did not load (the plug-in printed why)";
}

TEST(FactoryBank, FirstProgramIsTheDefaults)
{
    const auto& defaults = bank().front();
    // In program 0, every setting a preset stores must equal its table default exactly, as a
    // double.
    for (const auto index : Preset::settings)
        EXPECT_EQ(defaults.value(index), Table::row(index).host.defaultValue)
            << Table::row(index).id;
    // Index 12 is the thirteenth row of the pinned table; find returns -1 when no name matches.
    EXPECT_EQ(FactoryBank::find("Large Hall"), 12);
    EXPECT_EQ(FactoryBank::find("large hall"), -1) << "names are matched exactly";
}

// Every factory preset written and read back is the same preset: saving a user preset loses
// nothing, and the format reads what it writes.
TEST(PresetText, WrittenPresetsReadBackTheSame)
{
    for (const auto& preset : bank())
    {
        // Each preset is written and parsed straight back. On failure, parse leaves preset empty
        // and fills error, which the assertion prints.
        const auto parsed = PresetText::parse(PresetText::write(preset));
        ASSERT_TRUE(parsed.preset.has_value()) << preset.name << ": " << parsed.error;
        EXPECT_EQ(parsed.preset->name, preset.name);
        EXPECT_EQ(parsed.preset->category, preset.category);
        EXPECT_EQ(parsed.preset->target.t30, preset.target.t30) << preset.name;
        EXPECT_EQ(parsed.preset->target.treble, preset.target.treble) << preset.name;
        // Values are compared after narrowing to float, so the text only needs enough digits to
        // give back the same float, not the same double.
        for (std::size_t slot = 0; slot < Preset::settingCount; ++slot)
            EXPECT_EQ(static_cast<float>(parsed.preset->values[slot]),
                      static_cast<float>(preset.values[slot]))
                << preset.name << ", " << Table::row(Preset::settings[slot]).id;
    }
}

TEST(PresetText, ReadsWhatPeopleWrite)
{
    // Windows line ends, a byte-order mark, comments, blank lines, spaces around the signs, any
    // order of keys, no category.
    std::string text = "\xef\xbb\xbf# my room\r\n\r\n  name =  Café Room  \r\n";
    // slot-- > 0 walks the settings from last to first, writing the keys in reverse table order,
    // and stops after slot 0.
    for (auto slot = Preset::settingCount; slot-- > 0;)
        text += std::string(Table::row(Preset::settings[slot]).id) + "=" +
                PresetText::formatValue(Table::row(Preset::settings[slot]).min) + "\r\n";
    // Every setting was given its table minimum, so the expected values below are the minimums of
    // the size and high-cut rows.
    const auto parsed = PresetText::parse(text);
    ASSERT_TRUE(parsed.preset.has_value()) << parsed.error;
    // Spaces around the name are trimmed, while the accented letter is kept.
    EXPECT_EQ(parsed.preset->name, "Café Room");
    // A file without a category parses with an empty one instead of being refused.
    EXPECT_EQ(parsed.preset->category, "");
    EXPECT_EQ(parsed.preset->value(Table::size), 0.0);
    EXPECT_EQ(parsed.preset->value(Table::highCutFrequency), 1000.0);
}

// A file written before a parameter existed lacks its key: the parameter takes its default. A
// file written by a later table may name parameters this build does not know, and still loads.
TEST(PresetText, ReadsFilesOfEarlierAndLaterTables)
{
    // Program 12, Large Hall, supplies the text whose lines the cases below cut out.
    const auto& large = bank()[12];
    auto text = PresetText::write(large);
    // The version line must appear exactly as "version = N" with a newline, because the cases
    // below find and remove it by that text.
    ASSERT_NE(text.find("version = " + std::to_string(Table::version) + "\n"), std::string::npos)
        << "a written preset must say which table wrote it";

    struct Case
    {
        const char* what;
        std::string text;
    };
    // Returns a copy of the written text with the first occurrence of the given line cut out, and
    // flags the case if the line is absent.
    const auto without = [&](const std::string& line)
    {
        auto t = text;
        const auto at = t.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        return t.erase(at, line.size());
    };
    // The second case also erases sizeof("version = 20") characters from where "version" starts.
    // That is the twelve characters of that text plus one for the newline, so it removes the whole
    // line only while the version has two digits.
    const Case earlier[] = {
        {"a setting missing", without("Size = 28\n")},
        {"a setting missing, no version",
         without("Size = 28\n").erase(text.find("version"), sizeof("version = 20"))},
    };
    for (const auto& c : earlier)
    {
        const auto parsed = PresetText::parse(c.text);
        ASSERT_TRUE(parsed.preset.has_value()) << c.what << ": " << parsed.error;
        // The missing Size must come back as the host default, not as Large Hall's 28.
        EXPECT_EQ(parsed.preset->value(Table::size), Table::row(Table::size).host.defaultValue)
            << c.what << ": the missing setting did not take its default";
        // Decay is still given by the file, so it must keep the preset's value.
        EXPECT_EQ(parsed.preset->value(Table::decay), large.value(Table::decay))
            << c.what << ": a setting the file gives was lost";
    }

    // A version one above this build's goes first, the build's own version line is removed, and a
    // key this build does not know is appended.
    const auto later = "version = " + std::to_string(Table::version + 1) + "\n" +
                       without("version = " + std::to_string(Table::version) + "\n") +
                       "a_later_parameter = 3\n";
    const auto parsed = PresetText::parse(later);
    ASSERT_TRUE(parsed.preset.has_value()) << parsed.error;
    // The unknown key is dropped, and every known setting matches the preset exactly.
    EXPECT_EQ(parsed.preset->values, large.values);
}

// The factory files were written before the width existed and give it its default; a preset
// saved now keeps the width it was saved with, and never the freeze, which presets leave alone.
TEST(PresetText, WidthIsKeptAndFreezeLeftAlone)
{
    // Every factory program gives width 100, the default that the note above describes.
    for (const auto& preset : bank())
        EXPECT_EQ(preset.value(Table::width), 100.0) << preset.name;
    auto wide = bank()[12];
    // The width's slot is found by scanning the settings list, because values are stored by slot,
    // not by table index.
    for (std::size_t slot = 0; slot < Preset::settingCount; ++slot)
        if (Preset::settings[slot] == Table::width)
            wide.values[slot] = 150.0;
    const auto text = PresetText::write(wide);
    // A whole number is written without a decimal point, so 150 appears as "width = 150".
    EXPECT_NE(text.find("width = 150\n"), std::string::npos) << text;
    // No freeze text may appear anywhere in the output, not even a key holding its default.
    EXPECT_EQ(text.find("freeze"), std::string::npos) << "a preset must leave the freeze alone";
    const auto parsed = PresetText::parse(text);
    ASSERT_TRUE(parsed.preset.has_value()) << parsed.error;
    EXPECT_EQ(parsed.preset->value(Table::width), 150.0);
}

// A file that is not a sound preset is refused whole, and the reason names the line.
TEST(PresetText, RefusesWhatIsNotASoundPreset)
{
    // Each case below is a single edit of a valid Large Hall file, so it fails for one reason
    // only.
    const auto valid = PresetText::write(bank()[12]);
    // Works like without above, but replaces the first occurrence of from with to.
    const auto replaced = [&](const std::string& from, const std::string& to)
    {
        auto text = valid;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // The reason is matched as a substring of the error. The NUL and junk cases build their
    // std::string with an explicit length, so their zero bytes are kept instead of ending the
    // string.
    const struct
    {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"no name", replaced("name = Large Hall\n", ""), "no 'name'"},
        {"an empty name", replaced("name = Large Hall", "name ="), "'name' must be 1 to 64"},
        {"a name too long for a menu", replaced("Large Hall", std::string(65, 'x')),
         "'name' must be 1 to 64"},
        {"a setting twice", valid + "Size = 30\n", "'Size' given twice"},
        {"the mix, which presets leave alone", valid + "mix = 100\n", "'mix' is not part"},
        {"an input level", valid + "preq_level = 10\n", "'preq_level' is not part"},
        {"the read-out", valid + "rt60_param = 3\n", "'rt60_param' is not part"},
        {"an unknown key", valid + "reverb = 3\n", "unknown key 'reverb'"},
        {"an unknown key from this table", replaced("version = ", "reverb = 3\nversion = "),
         "unknown key 'reverb'"},
        {"a version twice", valid + "version = 20\n", "'version' given twice"},
        {"a version that is no whole number", replaced("version = ", "version = 1.5\n# "),
         "'version' needs a whole number"},
        {"a key that differs in case", replaced("Size = 28", "size = 28"), "unknown key 'size'"},
        {"an unknown target", valid + "target.rt60 = 3\n", "unknown target"},
        {"a value above its range", replaced("Size = 28", "Size = 101"), "outside 0 to 100"},
        {"a value below its range", replaced("low_cut = 25", "low_cut = 5"), "outside 10 to 800"},
        {"a switch half on", replaced("lowcut = 0", "lowcut = 0.5"), "outside 0 to 1"},
        {"a word for a number", replaced("Size = 28", "Size = big"), "'Size' needs a number"},
        {"a number with a unit", replaced("Size = 28", "Size = 28 %"), "'Size' needs a number"},
        {"a decimal comma", replaced("Size = 28", "Size = 28,5"), "'Size' needs a number"},
        {"infinity", replaced("Size = 28", "Size = inf"), "'Size' needs a number"},
        {"a line without a sign", valid + "just words\n", "expected 'key = value'"},
        {"a NUL byte", replaced("Large", std::string("La\0rge", 6)), "not a text file"},
        {"broken UTF-8", replaced("Large", "La\xc3rge"), "not a text file"},
        {"binary junk", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not a text file"},
        {"another program's XML", "<?xml version=\"1.0\"?>\n<preset name=\"x\"/>\n",
         "line 1: unknown key"},
        {"nothing", "", "no 'name'"},
        {"more than a preset could be", valid + std::string(PresetText::maxBytes, '#'),
         "larger than 64 KiB"},
    };
    for (const auto& c : cases)
    {
        // A refused file must give both an empty preset and an error containing the expected
        // reason; no partial preset comes back.
        const auto parsed = PresetText::parse(c.text);
        EXPECT_FALSE(parsed.preset.has_value()) << c.what << " was accepted";
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos)
            << c.what << ": the reason given was \"" << parsed.error << "\"";
    }
}

// Adds nothing to ProcessorFixture; it groups the program tests under their own name.
class ProgramsTest : public ProcessorFixture
{
};

// Hosts see the bank as the programs, named; choosing one sets the sound and leaves the levels,
// in the parameters and in the patch.
TEST_F(ProgramsTest, EachProgramSetsTheSoundAndLeavesTheLevels)
{
    auto processor = makeProcessor();
    // The host sees exactly one program per bank entry, and a fresh processor starts on program 0.
    ASSERT_EQ(processor->getNumPrograms(), static_cast<int>(bank().size()));
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    // The levels are moved away from their defaults first, so a program that reset them would be
    // caught.
    const float levels[] = {30.0f, -20.0f, 15.0f};
    for (std::size_t i = 0; i < std::size(levelIds); ++i)
        setHostValue(*processor, levelIds[i], levels[i]);

    juce::AudioBuffer<float> buffer(2, blockSize);
    // Programs are walked from last to first, so each choice follows a different program and the
    // loop ends back on program 0.
    for (int program = static_cast<int>(bank().size()); program-- > 0;)
    {
        const auto& preset = bank()[static_cast<std::size_t>(program)];
        SCOPED_TRACE(preset.name);
        EXPECT_EQ(processor->getProgramName(program), juce::String(preset.name));
        processor->setCurrentProgram(program);
        EXPECT_EQ(processor->getCurrentProgram(), program);
        // One block of the test signal is processed before the patch is read, so patch values are
        // compared after the processor has run.
        fillSignal(buffer, 0);
        processor->processBlock(buffer, midi);
        for (const auto index : Preset::settings)
        {
            const char* id = Table::row(index).id;
            // The preset's value snapped onto the parameter's steps, which the host value and the
            // patch value must both equal exactly.
            const float expected = snapped(*processor, index, preset.value(index));
            EXPECT_EQ(hostValue(*processor, id), expected) << id;
            EXPECT_EQ(static_cast<float>(patchValue(*processor, id)), expected)
                << id << " did not reach the patch";
        }
        for (std::size_t i = 0; i < std::size(levelIds); ++i)
            EXPECT_EQ(hostValue(*processor, levelIds[i]), levels[i])
                << "a program moved " << levelIds[i];
        // Right after a choice, the status names that program and reports it unchanged.
        const auto status = processor->currentPreset.status();
        EXPECT_EQ(status.name, juce::String(preset.name));
        EXPECT_FALSE(status.changed);
    }

    // Both neighbours of the valid range are tried: -1 and one past the last index.
    for (const int outside : {-1, static_cast<int>(bank().size())})
    {
        processor->setCurrentProgram(outside);
        // The loop left program 0 current, so 0 here shows the out-of-range choice was ignored;
        // such indices also have empty names.
        EXPECT_EQ(processor->getCurrentProgram(), 0) << "program " << outside << " was chosen";
        EXPECT_EQ(processor->getProgramName(outside), "");
    }
}

// The host is told of each value that moved, inside a gesture, and of nothing else, and of the
// program whenever it changes (a VST3 host then reads every value again).
TEST_F(ProgramsTest, HostIsToldOfEveryValueThatChanged)
{
    auto processor = makeProcessor();
    HostListener host;
    processor->addListener(&host);
    // A new processor is on program 0, so moving to Dark Cavern, index 26, must report exactly the
    // settings where programs 0 and 26 differ.
    processor->setCurrentProgram(FactoryBank::find("Dark Cavern"));
    std::set<std::string> moved;
    for (const auto index : Preset::settings)
        if (bank()[0].value(index) != bank()[26].value(index))
            moved.insert(Table::row(index).host.name);
    EXPECT_EQ(host.told, moved);
    EXPECT_EQ(host.gestures, 0) << "a gesture was left open";
    EXPECT_EQ(host.programChanges, 1);
    // The counters are reset so the checks below count only the loads that follow.
    host.programChanges = 0;

    host.told.clear();
    // Loading the program already current, with its values unmoved, must send no parameter change
    // and no program change.
    processor->currentPreset.load(bank()[26], 26, {}, &processor->undoManager);
    EXPECT_TRUE(host.told.empty()) << "values that did not move were sent";
    EXPECT_EQ(host.programChanges, 0) << "the same program was announced again";
    // A load through currentPreset with a new index must announce the program to the host and make
    // it the current program.
    processor->currentPreset.load(bank()[3], 3, {}, &processor->undoManager);
    EXPECT_EQ(host.programChanges, 1) << "the host did not hear of the editor's program";
    EXPECT_EQ(processor->getCurrentProgram(), 3);
    processor->removeListener(&host);
}

// "Changed" means the sound differs from the preset as loaded: a level does not count, and
// turning a setting back to the preset's value takes the mark away again.
TEST_F(ProgramsTest, ChangedMarkFollowsTheSound)
{
    auto processor = makeProcessor();
    // Reads the changed flag of the current status on each call.
    const auto changed = [&] { return processor->currentPreset.status().changed; };
    EXPECT_FALSE(changed()) << "a new instance is the defaults program, unchanged";
    // Large Hall is chosen so there is a preset for the sound to differ from.
    processor->setCurrentProgram(12);
    setHostValue(*processor, "mix", 100.0f);
    setHostValue(*processor, "post_level", -40.0f);
    // Mix and post_level are not part of the sound a preset holds.
    EXPECT_FALSE(changed()) << "a level marked the sound as changed";
    setHostValue(*processor, "Size", 60.0f);
    EXPECT_TRUE(changed());
    // Setting Size back to the preset's own value clears the mark, so changed compares the current
    // sound with the loaded preset rather than keeping a history of edits.
    setHostValue(*processor, "Size", static_cast<float>(bank()[12].value(Table::size)));
    EXPECT_FALSE(changed()) << "the sound is the preset's again";
    // Switching lowcut on differs from Large Hall, whose written text has lowcut = 0.
    setHostValue(*processor, "lowcut", 1.0f);
    EXPECT_TRUE(changed());
    // Choosing the same program through the host reloads its values, even though it is already
    // current.
    processor->setCurrentProgram(12);
    EXPECT_FALSE(changed()) << "choosing the program again did not bring its sound back";
}

// Choosing a preset in the editor is one undo step, values and name together.
TEST_F(ProgramsTest, EditorChoiceIsOneUndoStep)
{
    auto processor = makeProcessor();
    auto& undo = processor->undoManager;
    processor->setCurrentProgram(5);
    setHostValue(*processor, "Size", 33.0f);
    setHostValue(*processor, "mix", 70.0f);
    // Captures every parameter's normalised value, levels included, after the Size and mix edits.
    const auto valuesBefore = [&]
    {
        std::vector<float> v;
        for (auto* p : processor->getParameters())
            v.push_back(p->getValue());
        return v;
    }();

    // The editor's load of Long Plate, index 18, passes the undo manager and must form one
    // transaction holding one action.
    processor->currentPreset.load(bank()[18], 18, {}, &undo);
    ASSERT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.getNumActionsInCurrentTransaction(), 1);
    // After one undo nothing is left, so the earlier program choice and host edits were not on the
    // undo stack and the load was its only step.
    ASSERT_TRUE(undo.undo());
    EXPECT_FALSE(undo.canUndo()) << "the choice took more than one undo step";
    std::vector<float> valuesAfterUndo;
    for (auto* p : processor->getParameters())
        valuesAfterUndo.push_back(p->getValue());
    // Undo restores every parameter, including Size 33 and mix 70, exactly as normalised floats.
    EXPECT_EQ(valuesAfterUndo, valuesBefore);
    auto status = processor->currentPreset.status();
    EXPECT_EQ(status.name, juce::String(bank()[5].name));
    // Program 5 with Size 33 differs from program 5 as loaded, so the restored status is changed
    // again.
    EXPECT_TRUE(status.changed) << "the sound before was changed, and is again";
    EXPECT_EQ(processor->getCurrentProgram(), 5);

    // Redo brings back the name and the unchanged state together with the program index.
    ASSERT_TRUE(undo.redo());
    status = processor->currentPreset.status();
    EXPECT_EQ(status.name, juce::String(bank()[18].name));
    EXPECT_FALSE(status.changed);
    EXPECT_EQ(processor->getCurrentProgram(), 18);
    // The mix set before the load survives the redo, because a preset leaves levels alone.
    EXPECT_EQ(hostValue(*processor, "mix"), 70.0f);
}

// A user preset is not one of the host's programs: the host's program stays, the name is the
// user's, and saving makes the current sound that preset, unchanged.
TEST_F(ProgramsTest, UserPresetsKeepTheHostsProgram)
{
    auto processor = makeProcessor();
    processor->setCurrentProgram(7);
    auto mine = bank()[20];
    mine.name = "My Vocal";
    // Index -1 marks a preset outside the bank. The path is kept for the status, and passing no
    // undo manager records no undo step.
    processor->currentPreset.load(mine, -1, "/somewhere/My Vocal.preset", nullptr);
    auto status = processor->currentPreset.status();
    EXPECT_EQ(status.name, "My Vocal");
    EXPECT_TRUE(status.user);
    EXPECT_EQ(status.file, "/somewhere/My Vocal.preset");
    // The host's program stays 7, although the sound now holds Vocal Chamber's values under the
    // user's name.
    EXPECT_EQ(processor->getCurrentProgram(), 7);

    setHostValue(*processor, "r_Damp", 3.0f);
    ASSERT_TRUE(processor->currentPreset.status().changed);
    // capture builds a preset from the current host values under the given name and category.
    const auto captured = processor->currentPreset.capture("Mine Now", "User");
    EXPECT_EQ(captured.value(Table::damping), 3.0);
    // Unedited settings are captured as the host holds them: snapped onto the parameter's steps,
    // not the preset's exact value.
    EXPECT_EQ(captured.value(Table::size),
              snapped(*processor, Table::size, mine.value(Table::size)));
    // markSaved takes the new name and file and makes the current sound the reference, which
    // clears changed.
    processor->currentPreset.markSaved("Mine Now", "/somewhere/Mine Now.preset");
    status = processor->currentPreset.status();
    EXPECT_EQ(status.name, "Mine Now");
    EXPECT_FALSE(status.changed);
}

class PresetStateTest : public ProcessorFixture
{
};

// The saved state records the preset's name, whether the sound was changed and the host's
// program; a reopened session shows the same.
TEST_F(PresetStateTest, NameChangedAndProgramRoundTrip)
{
    // A program of -1 skips setCurrentProgram and keeps the new instance's program 0. The user
    // cases first pick program 3, then load a renamed copy of Warm Chamber, index 9.
    const struct
    {
        const char* what;
        int program;
        bool change;
        bool user;
    } cases[] = {
        {"a new instance", -1, false, false},           {"a program as loaded", 12, false, false},
        {"a program, then changed", 25, true, false},   {"a user preset", 3, false, true},
        {"a user preset, then changed", 3, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto source = makeProcessor();
        if (c.program >= 0)
            source->setCurrentProgram(c.program);
        if (c.user)
        {
            auto mine = bank()[9];
            mine.name = "Mine";
            source->currentPreset.load(mine, -1, "/x/Mine.preset", nullptr);
        }
        if (c.change)
            setHostValue(*source, "r_Feedback", 12.0f);
        const auto saved = source->currentPreset.status();

        auto target = makeProcessor();
        // The target is a fresh instance and takes everything from the source's saved block.
        restore(*target, stateOf(*source));
        const auto restored = target->currentPreset.status();
        EXPECT_EQ(restored.name, saved.name);
        EXPECT_EQ(restored.changed, saved.changed);
        EXPECT_EQ(restored.user, saved.user);
        // A user preset keeps the host program chosen before it, here 3, across the reload.
        EXPECT_EQ(target->getCurrentProgram(), source->getCurrentProgram());
        // Once reopened, a further change marks an unchanged sound as changed as before.
        setHostValue(*target, "r_Feedback", 77.0f);
        // For this change to be seen, the target must hold the preset's values as its reference,
        // not just its name.
        EXPECT_TRUE(target->currentPreset.status().changed);
    }
}

// A state saved before the plug-in had a bank restores its values exactly as before; it shows the
// defaults program, changed unless the values are the defaults.
TEST_F(PresetStateTest, StatesFromBeforeTheBankLoadAsBefore)
{
    for (const bool tweaked : {false, true})
    {
        SCOPED_TRACE(tweaked ? "tweaked" : "defaults");
        auto source = makeProcessor();
        // Program 0 is chosen explicitly, so the source's values start at the defaults.
        source->setCurrentProgram(0);
        if (tweaked)
            setHostValue(*source, "Size", 12.0f);
        // Mix moves in both runs; as a level, it must not make the defaults run count as changed.
        setHostValue(*source, "mix", 25.0f);
        // Passing an invalid tree strips the record, leaving a block with the values and no preset
        // information.
        const auto old = withRecord(stateOf(*source), {});

        auto target = makeProcessor();
        // The target moves to program 14 first, so keeping its own program would fail the check
        // for program 0.
        target->setCurrentProgram(14);
        restore(*target, old);
        // Every parameter, levels included, must match the source exactly as normalised floats.
        for (int i = 0; i < source->getParameters().size(); ++i)
            EXPECT_EQ(target->getParameters()[i]->getValue(),
                      source->getParameters()[i]->getValue())
                << source->getParameters()[i]->getName(100);
        const auto status = target->currentPreset.status();
        EXPECT_EQ(status.name, "Default Settings");
        EXPECT_EQ(status.changed, tweaked);
        EXPECT_EQ(target->getCurrentProgram(), 0);
    }
}

// Whatever a damaged or hostile record holds, the host is offered a program it has and the editor
// a name it can show.
TEST_F(PresetStateTest, HostileRecordsAreTamed)
{
    // Builds a preset record holding any var in each property, so names, programs and flags of the
    // wrong type or size can be planted.
    const auto record = [](juce::var name, juce::var program, juce::var changed)
    {
        juce::ValueTree tree("preset");
        tree.setProperty("name", name, nullptr);
        tree.setProperty("program", program, nullptr);
        tree.setProperty("changed", changed, nullptr);
        return tree;
    };
    // A program past the end clamps to the last index, 28. A negative or non-numeric program falls
    // back to 0. An empty name takes the program's name, and an overlong name is cut to 64
    // characters.
    const struct
    {
        const char* what;
        juce::ValueTree record;
        int program;
        juce::String name;
    } cases[] = {
        {"a program past the bank", record("Large Hall", 100000, false), 28, "Large Hall"},
        {"a negative program", record("Large Hall", -5, false), 0, "Large Hall"},
        {"a program as text", record("Large Hall", "twelve", false), 0, "Large Hall"},
        {"an empty name", record("", 12, false), 12, "Large Hall"},
        {"a name of a megabyte", record(juce::String::repeatedString("x", 1 << 20), 12, true), 12,
         juce::String::repeatedString("x", 64)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto source = makeProcessor();
        auto target = makeProcessor();
        // The source supplies a normal state around the planted record; restoring must not carry
        // the record's raw values through.
        restore(*target, withRecord(stateOf(*source), c.record));
        EXPECT_EQ(target->getCurrentProgram(), c.program);
        EXPECT_EQ(target->currentPreset.status().name, c.name);
        // Saving again writes one record, not the hostile one beside it.
        const auto saved = stateOf(*target);
        juce::MemoryInputStream in(saved, false);
        const auto tree = juce::ValueTree::readFromStream(in);
        int records = 0;
        for (const auto& child : tree)
            records += child.hasType("preset") ? 1 : 0;
        // Exactly one preset child: the tamed record replaces the planted one rather than sitting
        // beside it.
        EXPECT_EQ(records, 1);
    }
}
