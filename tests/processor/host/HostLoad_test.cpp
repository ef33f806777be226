// Loads the built VST3 and LV2 bundles through JUCE's own hosting classes, as a host would:
// parameters, rendering, state, and parameter changes from another thread while rendering.
#include <juce_audio_processors/juce_audio_processors.h>

#include "patch/ParameterTable.h"
#include "processor/FactoryBank.h"
#include "tests/support/IgnoreXErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

using PatchEngine::ParameterTable;

// The parameters a host of the format can set, in the order hosts list them, as the parameter
// table gives them. LV2 has the read-out as an output port, which is no parameter to set.
std::vector<const PatchEngine::ParameterDescription*> expectedRows(bool lv2)
{
    std::vector<const PatchEngine::ParameterDescription*> rows;
    for (const auto index : ParameterTable::hostOrder)
        if (!(lv2 && ParameterTable::row(index).isReadOut()))
            rows.push_back(&ParameterTable::row(index));
    return rows;
}

// The bundles under test: the build tree's, unless the environment names others (the installed
// package's, when the package is checked as installed).
juce::String bundlePath(const char* variable, const char* built)
{
    const char* given = std::getenv(variable);
    return given != nullptr && *given != '\0' ? juce::String(given) : juce::String(built);
}

// LV2 has no parameter order of its own (hosts sort them), so parameters are found by name.
juce::AudioProcessorParameter* byName(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName(100) == name)
            return p;
    ADD_FAILURE() << "no parameter named " << name;
    return nullptr;
}

// The host's program of that name, or -1.
int programNamed(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName(i) == name)
            return i;
    ADD_FAILURE() << "the host has no program named " << name;
    return -1;
}

struct FormatCase
{
    const char* name;
};

class HostedPlugin : public ::testing::TestWithParam<FormatCase>
{
protected:
    void SetUp() override
    {
        formats.addFormat(new juce::VST3PluginFormat());
#if JUCE_PLUGINHOST_LV2
        formats.addFormat(new juce::LV2PluginFormat());
#endif
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        const juce::String format = GetParam().name;
        for (auto* f : formats.getFormats())
        {
            if (f->getName() != format)
                continue;
            if (format == "VST3")
            {
                f->findAllTypesForFile(found,
                                       bundlePath("LUMASIL_VST3_BUNDLE", LUMASIL_VST3_BUNDLE));
            }
#if JUCE_PLUGINHOST_LV2
            else
            {
                const juce::File bundle(bundlePath("LUMASIL_LV2_BUNDLE", LUMASIL_LV2_BUNDLE));
                f->searchPathsForPlugins(
                    juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), false,
                    false);
                f->findAllTypesForFile(found, LUMASIL_LV2_URI);
            }
#endif
        }
        if (found.isEmpty())
        {
            ADD_FAILURE() << "the " << format << " build was not found";
            return nullptr;
        }
        juce::String error;
        auto instance = formats.createPluginInstance(*found[0], sampleRate, blockSize, error);
        EXPECT_NE(instance, nullptr) << "loading failed: " << error;
        if (instance != nullptr)
        {
            instance->setPlayConfigDetails(2, 2, sampleRate, blockSize);
            instance->prepareToPlay(sampleRate, blockSize);
        }
        return instance;
    }

    // Renders blocks of a decaying tone; returns the peak output, failing on non-finite samples.
    static float render(juce::AudioPluginInstance& plugin, int blocks, int startBlock = 0)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const double t = ((startBlock + b) * blockSize + i) / sampleRate;
                    buffer.setSample(ch, i,
                                     static_cast<float>(0.3 * std::sin(2 * M_PI * 440.0 * t) *
                                                        std::exp(-3.0 * t)));
                }
            plugin.processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float s = buffer.getSample(ch, i);
                    if (!std::isfinite(s))
                    {
                        ADD_FAILURE() << "non-finite output at block " << b;
                        return peak;
                    }
                    peak = std::max(peak, std::abs(s));
                }
        }
        return peak;
    }

    bool isLv2() const
    {
        return juce::String(GetParam().name) == "LV2";
    }

    // The value a host reads for a parameter at this real value.
    double hostNormalised(const PatchEngine::ParameterDescription& row, double value) const
    {
        const double share = (value - row.min) / (row.max - row.min);
        // The JUCE hosts map an LV2 range linearly; VST3 carries the plug-in's own curve.
        return isLv2() ? share : std::pow(share, row.host.skew);
    }

    // The plug-in's own parameters, without any the format adds.
    std::vector<juce::AudioProcessorParameter*> ours(juce::AudioPluginInstance& plugin)
    {
        std::vector<juce::AudioProcessorParameter*> result;
        const auto rows = expectedRows(isLv2());
        for (auto* p : plugin.getParameters())
            for (const auto* row : rows)
                if (p->getName(100) == row->host.name)
                    result.push_back(p);
        EXPECT_EQ(result.size(), rows.size()) << "the host does not see all the parameters";
        return result;
    }

    // The host's own values reach an LV2 plug-in's ports at the next block; the plug-in's
    // answers reach the host on its message thread.
    void runHost(juce::AudioPluginInstance& plugin)
    {
        if (isLv2())
            render(plugin, 1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    }

    juce::ScopedJuceInitialiser_GUI juceSystem;
    juce::AudioPluginFormatManager formats;
};

} // namespace

// What the host sees of each parameter is what the parameter table says: its name, its place,
// its default, whether it is a switch and whether it may be automated.
TEST_P(HostedPlugin, HostLayoutFollowsTheParameterTable)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "Lumasil");
    // An LV2 description carries no version.
    if (!isLv2())
    {
        EXPECT_EQ(plugin->getPluginDescription().version, LUMASIL_VERSION)
            << "the host sees another version than the project's, which the editor shows";
    }
    // A format may add its own bypass parameter, and VST3 one that chooses the program.
    std::vector<juce::AudioProcessorParameter*> shown;
    for (auto* p : plugin->getParameters())
        if (p->getName(100) != "Bypass" && p->getName(100) != "Program")
            shown.push_back(p);
    const auto rows = expectedRows(isLv2());
    ASSERT_EQ(shown.size(), rows.size());
    for (std::size_t position = 0; position < rows.size(); ++position)
    {
        const auto& row = *rows[position];
        auto* p = shown[position];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(p->getName(100), row.host.name) << "parameter " << position << " out of order";
        EXPECT_NEAR(p->getDefaultValue(), hostNormalised(row, row.host.defaultValue), 1e-6)
            << "another default";
        // VST3 has no boolean parameters, only two steps.
        EXPECT_EQ(p->isDiscrete(), row.isSwitch());
        if (row.isSwitch())
        {
            EXPECT_EQ(p->getNumSteps(), 2);
        }
        if (!isLv2())
        {
            EXPECT_EQ(p->isAutomatable(), row.automatable());
        }
    }
    auto* mix = byName(*plugin, "Dry/wet mix");
    ASSERT_NE(mix, nullptr);
    // VST3 carries our text rule to the host; an LV2 host only has the plain value.
    EXPECT_EQ(mix->getText(mix->getValue(), 100), isLv2() ? "50" : "50.0 %")
        << "the host does not see the value as we show it";
    plugin->releaseResources();
}

TEST_P(HostedPlugin, RendersAndRestoresState)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    const float peak = render(*plugin, 100);
    EXPECT_GT(peak, 0.01f) << "no output";
    EXPECT_LE(peak, 1.0f) << "output beyond the limiter";

    auto* mix = byName(*plugin, "Dry/wet mix");
    auto* size = byName(*plugin, "Size");
    ASSERT_TRUE(mix != nullptr && size != nullptr);
    mix->setValueNotifyingHost(0.8f);
    size->setValueNotifyingHost(0.25f);
    // An LV2 host hands its values to the plug-in's control ports at the next block.
    render(*plugin, 2);
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    ASSERT_GT(state.getSize(), 8u);
    plugin->releaseResources();

    auto restored = load();
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    render(*restored, 2);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_NEAR(byName(*restored, "Dry/wet mix")->getValue(), 0.8f, 1e-3f) << "mix not restored";
    EXPECT_NEAR(byName(*restored, "Size")->getValue(), 0.25f, 1e-3f) << "size not restored";
    restored->releaseResources();
}

// The host's programs are the factory bank, named; on VST3 in the bank's order (an LV2 host lists
// presets in an order of its own). Choosing each sets the sound parameters to the preset's values,
// which the host reads at once, and leaves the mix and the levels where the user put them.
TEST_P(HostedPlugin, ProgramsAreTheFactoryBank)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    const auto& bank = FactoryBank::presets();
    ASSERT_EQ(plugin->getNumPrograms(), static_cast<int>(bank.size()));
    if (!isLv2())
    {
        for (std::size_t i = 0; i < bank.size(); ++i)
            EXPECT_EQ(plugin->getProgramName(static_cast<int>(i)), juce::String(bank[i].name))
                << "program " << i;
    }

    runHost(*plugin);
    const std::map<const char*, float> levels = {
        {"Dry/wet mix", 0.3f}, {"Input level", 0.2f}, {"Output level", 0.7f}};
    for (const auto& [name, value] : levels)
        byName(*plugin, name)->setValueNotifyingHost(value);
    runHost(*plugin);

    // From the last to the first, so that every step moves the sound.
    for (auto i = bank.size(); i-- > 0;)
    {
        const auto& preset = bank[i];
        SCOPED_TRACE(preset.name);
        const int program = programNamed(*plugin, preset.name);
        ASSERT_GE(program, 0);
        plugin->setCurrentProgram(program);
        // A host's audio keeps running: the plug-in reports values with the next block.
        render(*plugin, 1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
        if (!isLv2())
        {
            EXPECT_EQ(plugin->getCurrentProgram(), program);
        }
        for (const auto index : Preset::settings)
        {
            const auto& row = ParameterTable::row(index);
            auto* p = byName(*plugin, row.host.name);
            ASSERT_NE(p, nullptr);
            EXPECT_NEAR(p->getValue(), hostNormalised(row, preset.value(index)), 2e-5)
                << "the host reads another " << row.host.name;
        }
        for (const auto& [name, value] : levels)
            EXPECT_EQ(byName(*plugin, name)->getValue(), value) << "a program moved " << name;
    }
    plugin->releaseResources();
}

TEST_P(HostedPlugin, ParameterChangesFromAnotherThreadWhileRendering)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    std::atomic<bool> stop{false};
    std::thread automation(
        [&]
        {
            const auto& parameters = plugin->getParameters();
            for (int n = 0; !stop.load(); ++n)
            {
                auto* p = parameters[n % 20];
                if (p->getName(100) == "Low-cut switch")
                    continue;
                p->setValueNotifyingHost(static_cast<float>((n * 37) % 101) / 100.0f);
                std::this_thread::yield();
            }
        });
    const float peak = render(*plugin, 300);
    stop = true;
    automation.join();
    EXPECT_LE(peak, 1.0f);
    plugin->releaseResources();
}

TEST_P(HostedPlugin, OpensItsEditorAtTheDesignSizeAndTellsTheHost)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr) << "the host got no editor";
    // A host shows the editor in a window of its own; the plug-in's view attaches to it.
    editor->setVisible(true);
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    EXPECT_EQ(editor->getWidth(), 640);
    EXPECT_EQ(editor->getHeight(), 280);

    // While the editor is open, a change the plug-in makes itself reaches the host: the switch,
    // set between its two values, is told back as off (through the LV2 UI's port writes).
    auto* toggle = byName(*plugin, "Low-cut switch");
    ASSERT_NE(toggle, nullptr);
    toggle->setValueNotifyingHost(0.48f);
    for (int round = 0; round < 3; ++round)
    {
        render(*plugin, 1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    }
    EXPECT_EQ(toggle->getValue(), 0.0f) << "the host was not told where the switch snapped";
    editor.reset();
    plugin->releaseResources();
}

// The validator's check: a host moves every parameter (a switch to 0.48, which reads as off),
// then restores a saved state, and must read exactly the saved values. An LV2 host's moves
// reach the plug-in only with the next block, after the restore: the restored values must win.
TEST_P(HostedPlugin, AfterARestoreTheHostReadsExactlyTheSavedValues)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    runHost(*plugin);
    const auto parameters = ours(*plugin);
    std::vector<float> saved;
    for (auto* p : parameters)
        saved.push_back(p->getValue());
    juce::MemoryBlock state;
    plugin->getStateInformation(state);

    for (auto* p : parameters)
        p->setValue(0.48f);
    plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    runHost(*plugin);
    for (std::size_t i = 0; i < parameters.size(); ++i)
        EXPECT_FLOAT_EQ(parameters[i]->getValue(), saved[i])
            << parameters[i]->getName(100) << " shows a value that was not saved";
    plugin->releaseResources();
}

// A VST3 host stops processing once the tail it was told is over (LV2 has no such notion).
TEST_P(HostedPlugin, VST3HostIsToldTheTail)
{
    if (isLv2())
        GTEST_SKIP() << "LV2 declares no tail";
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    render(*plugin, 300);
    // The defaults decay in about 6 s; the plug-in reports the time to fall 90 dB, with margin.
    const double tail = plugin->getTailLengthSeconds();
    EXPECT_GT(tail, 9.0) << "a host would cut the reverb short";
    EXPECT_LT(tail, 20.0) << "a host would render far more silence than needed";
    plugin->releaseResources();
}

// Frozen, the reverb never ends: a VST3 host is told so (the format's infinite tail), and the
// ordinary tail once the freeze is off.
TEST_P(HostedPlugin, VST3HostIsToldTheTailNeverEndsWhileFrozen)
{
    if (isLv2())
        GTEST_SKIP() << "LV2 declares no tail";
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    auto* freeze = byName(*plugin, "Freeze");
    ASSERT_NE(freeze, nullptr);
    for (const float on : {1.0f, 0.0f})
    {
        freeze->setValue(on);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        render(*plugin, 10);
        if (on != 0.0f)
            EXPECT_EQ(plugin->getTailLengthSeconds(), std::numeric_limits<double>::infinity());
        else
            EXPECT_NEAR(plugin->getTailLengthSeconds(), 12.72, 0.2) << "after the freeze";
    }
    plugin->releaseResources();
}

// A session of version 1.2, saved by a VST3 host (this framework's hosting, as the host job
// saves it) before Width and Freeze existed: it opens with them at their defaults, whatever they
// were, and with what it holds.
TEST_P(HostedPlugin, VST3SessionOfVersion12OpensWithTheNewParametersAtTheirDefaults)
{
    if (isLv2())
        GTEST_SKIP() << "the LV2 session of 1.2 is opened as Ardour does, in the LV2 host test";
    juce::MemoryBlock saved;
    ASSERT_TRUE(
        juce::File(LUMASIL_SESSIONS_DIR "/lumasil-1.2-vst3-host.state").loadFileAsData(saved));
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    auto* width = byName(*plugin, "Width");
    auto* freeze = byName(*plugin, "Freeze");
    auto* size = byName(*plugin, "Size");
    ASSERT_TRUE(width != nullptr && freeze != nullptr && size != nullptr);
    width->setValue(width->getValueForText("170"));
    freeze->setValue(1.0f);
    const auto sizeBefore = size->getValue();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    plugin->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_TRUE(width->getCurrentValueAsText().startsWith("100")) << width->getCurrentValueAsText();
    EXPECT_EQ(freeze->getValue(), 0.0f);
    EXPECT_NE(size->getValue(), sizeBefore) << "the session's own values were not restored";
    EXPECT_TRUE(std::isfinite(plugin->getTailLengthSeconds()));
    plugin->releaseResources();
}

// A VST3 host reads the tail when it activates the plug-in, before the first block, and a new
// instance says the same once a saved session is restored into it (LV2 has no such notion).
TEST_P(HostedPlugin, TheTailIsRightBeforeTheFirstBlock)
{
    if (isLv2())
        GTEST_SKIP() << "LV2 declares no tail";
    // The processor tests' settings, and the tails the rule gives for them.
    const struct
    {
        const char* name;
        const char *size, *decay, *preDelay;
        double tail;
    } cases[] = {
        {"short", "20", "30", "20", 4.31},
        {"defaults", "50", "50", "20", 12.72},
        {"long", "90", "80", "20", 56.75},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto plugin = load(); // created and activated, no block yet
        ASSERT_NE(plugin, nullptr);
        for (const auto& [name, text] :
             {std::pair{"Size", c.size}, {"Decay", c.decay}, {"Pre-delay", c.preDelay}})
        {
            auto* parameter = byName(*plugin, name);
            ASSERT_NE(parameter, nullptr);
            parameter->setValue(parameter->getValueForText(text));
            EXPECT_TRUE(parameter->getCurrentValueAsText().startsWith(text)) << name;
        }
        // The host hands its values to the plug-in on its message thread.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        EXPECT_NEAR(plugin->getTailLengthSeconds(), c.tail, 0.01 * c.tail) << "as set";

        juce::MemoryBlock state;
        plugin->getStateInformation(state);
        plugin->releaseResources();
        auto reopened = load();
        ASSERT_NE(reopened, nullptr);
        reopened->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        EXPECT_NEAR(reopened->getTailLengthSeconds(), c.tail, 0.01 * c.tail) << "reopened";
        reopened->releaseResources();
    }
}

// A session saved and reopened gives the host back what it set, on the plug-in's own curves
// (VST3) and on the plain ranges (LV2): earlier versions snapped values to steps of 0.01 and
// these came back slightly off (the first four, from a reopened Ardour session).
TEST_P(HostedPlugin, ReopenedSessionGivesBackWhatTheHostSet)
{
    const struct
    {
        const char* name;
        float value;
    } set[] = {
        {"Low-cut frequency", 0.31f},   {"Modulation rate", 0.61f}, {"Modulation depth", 0.45f},
        {"High-mid Q", 0.29f},          {"Dry/wet mix", 0.65f},     {"Decay", 0.123457f},
        {"High-cut frequency", 0.777f}, {"Pre-delay", 0.0123f},     {"Bass crossover", 0.05f},
    };
    juce::MemoryBlock state;
    {
        auto plugin = load();
        ASSERT_NE(plugin, nullptr);
        runHost(*plugin);
        for (const auto& s : set)
            byName(*plugin, s.name)->setValueNotifyingHost(s.value);
        runHost(*plugin);
        for (const auto& s : set)
            EXPECT_NEAR(byName(*plugin, s.name)->getValue(), s.value, 1e-6)
                << s.name << ": the plug-in moved what the host set";
        plugin->getStateInformation(state);
        plugin->releaseResources();
    }
    auto reopened = load();
    ASSERT_NE(reopened, nullptr);
    runHost(*reopened);
    reopened->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    runHost(*reopened);
    for (const auto& s : set)
        EXPECT_NEAR(byName(*reopened, s.name)->getValue(), s.value, 1e-6)
            << s.name << " came back other than the host set it";
    reopened->releaseResources();
}

// A VST3 host may set the switch anywhere between off and on; the plug-in acts on one of them
// and tells the host which, so that what the host reads and saves is what the plug-in does.
TEST_P(HostedPlugin, VST3HostIsToldWhereTheSwitchSnapped)
{
    if (isLv2())
        GTEST_SKIP() << "an LV2 host owns its ports; the switch's port is toggled";
    const struct
    {
        float set;
        float snapped;
    } cases[] = {{0.48f, 0.0f}, {0.52f, 1.0f}, {0.99f, 1.0f}, {0.01f, 0.0f}};
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    auto* toggle = byName(*plugin, "Low-cut switch");
    ASSERT_NE(toggle, nullptr);
    for (const auto& c : cases)
    {
        toggle->setValueNotifyingHost(c.set);
        // This host hands its values over with the next block.
        render(*plugin, 1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(400);
        EXPECT_EQ(toggle->getValue(), c.snapped) << "set to " << c.set;
    }
    plugin->releaseResources();
}

namespace
{
// A spoilt render: everything a listener would notice after one absurd input sample.
struct Damage
{
    bool finite = true;
    // Seconds after the bad sample until every later window is within 1 dB of the clean
    // render's, and until the last output sample at full scale.
    double recovery = 0.0;
    double pinned = 0.0;
};

constexpr int windowLength = 2400; // 50 ms

// Continuous material with some movement, so the reverb always has a level to return to.
float material(int frame, int channel)
{
    const double t = frame / sampleRate;
    return static_cast<float>(0.25 * std::sin(2 * M_PI * (220.0 + 30.0 * channel) * t) *
                              (0.6 + 0.4 * std::sin(2 * M_PI * 1.5 * t)));
}

// Renders `seconds` of material; a non-zero `spike` replaces the left input sample at `spikeAt`.
std::vector<float> renderMaterial(juce::AudioPluginInstance& plugin, double seconds, int spikeAt,
                                  float spike, bool& finite)
{
    const int total = static_cast<int>(seconds * sampleRate);
    std::vector<float> out;
    out.reserve(static_cast<size_t>(total));
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    finite = true;
    for (int start = 0; start < total; start += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(ch, i, material(start + i, ch));
        if (spike != 0.0f && spikeAt >= start && spikeAt < start + blockSize)
            buffer.setSample(0, spikeAt - start, spike);
        plugin.processBlock(buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            const float s = buffer.getSample(0, i);
            finite = finite && std::isfinite(s) && std::isfinite(buffer.getSample(1, i));
            out.push_back(s);
        }
    }
    return out;
}

double windowRms(const std::vector<float>& x, size_t start)
{
    double sum = 0.0;
    for (size_t i = start; i < start + windowLength && i < x.size(); ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / windowLength);
}

Damage compare(const std::vector<float>& clean, const std::vector<float>& hit, int spikeAt)
{
    Damage d;
    const size_t from = static_cast<size_t>(spikeAt);
    for (size_t i = from; i < hit.size(); ++i)
        if (std::abs(hit[i]) >= 0.999f)
            d.pinned = double(i - from + 1) / sampleRate;
    for (size_t w = from; w + windowLength <= hit.size(); w += windowLength)
    {
        const double a = windowRms(clean, w), b = windowRms(hit, w);
        if (std::abs(20.0 * std::log10((b + 1e-9) / (a + 1e-9))) > 1.0)
            d.recovery = double(w + windowLength - from) / sampleRate;
    }
    return d;
}
} // namespace

// A broken plug-in upstream sends one absurd sample. The output stays finite, is back at the
// level of a clean render of the same material within a second, and is not held at full scale.
TEST_P(HostedPlugin, OneAbsurdSampleIsForgottenWithinASecond)
{
    const struct
    {
        float spike;
        bool lowcut;
        float mix;
    } cases[] = {
        {2e38f, true, 0.0f},  {2e38f, true, 1.0f},   {2e38f, false, 0.0f}, {2e38f, false, 1.0f},
        {1e20f, true, 0.0f},  {1e20f, true, 1.0f},   {1e20f, false, 0.0f}, {1e20f, false, 1.0f},
        {-2e38f, true, 1.0f}, {-1e20f, false, 0.0f},
    };
    constexpr double seconds = 3.0;
    constexpr int spikeAt = 24000 + 100;
    for (const auto& c : cases)
    {
        const auto what = juce::String(c.spike) + (c.lowcut ? ", lowcut on" : ", lowcut off") +
                          ", mix " + juce::String(c.mix * 100.0f);
        SCOPED_TRACE(what.toStdString());
        std::vector<float> renders[2];
        for (int r = 0; r < 2; ++r)
        {
            auto plugin = load();
            ASSERT_NE(plugin, nullptr);
            byName(*plugin, "Low-cut switch")->setValueNotifyingHost(c.lowcut ? 1.0f : 0.0f);
            byName(*plugin, "Dry/wet mix")->setValueNotifyingHost(c.mix);
            bool finite = true;
            renders[r] = renderMaterial(*plugin, seconds, spikeAt, r == 0 ? 0.0f : c.spike, finite);
            ASSERT_TRUE(finite) << "non-finite output";
            plugin->releaseResources();
        }
        const auto damage = compare(renders[0], renders[1], spikeAt);
        EXPECT_LE(damage.recovery, 1.0) << "the output was still off the clean render's level "
                                        << damage.recovery << " s after the bad sample";
        EXPECT_LE(damage.pinned, 1.0)
            << "the output was held at full scale for " << damage.pinned << " s";
        std::cout << "[ recovery ] " << GetParam().name << ", " << what << ": level back after "
                  << damage.recovery << " s, last full-scale sample at " << damage.pinned << " s\n";
    }
}

// A session stays open while the plug-in is loaded, used, saved, restored into a new instance and
// unloaded, again and again, its editor opened and closed in between. Built with AddressSanitizer,
// this finds use after free and leaks at unload.
TEST_P(HostedPlugin, ManyLoadSaveRestoreUnloadCyclesWithTheEditor)
{
    // With the LV2 editor opened and closed in these cycles, this host (JUCE 7.0.5's own LV2
    // hosting) crashes about one run in three: its XEmbedComponent posts a callback for an X11
    // event that runs after the component is gone (the stack holds only the host's
    // XEmbedComponent::Pimpl::handleX11Event lambda, no frame of the plug-in). The LV2 cycles leave
    // the editor shut; the LV2 editor is opened and closed by
    // OpensItsEditorAtTheDesignSizeAndTellsTheHost.
    const bool withEditor = juce::String(GetParam().name) == "VST3";
    juce::MemoryBlock state;
    for (int cycle = 0; cycle < 12; ++cycle)
    {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        auto plugin = load();
        ASSERT_NE(plugin, nullptr);
        if (!state.isEmpty())
            plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        byName(*plugin, "Dry/wet mix")->setValueNotifyingHost(static_cast<float>(cycle % 5) / 4.0f);
        byName(*plugin, "Low-cut switch")->setValueNotifyingHost(cycle % 2 == 0 ? 1.0f : 0.0f);
        if (withEditor && cycle % 3 != 2)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
            ASSERT_NE(editor, nullptr);
            editor->setVisible(true);
            editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
            render(*plugin, 8);
            editor.reset();
            // The host's loop runs on between closing the window and unloading the plug-in.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        }
        EXPECT_LE(render(*plugin, 20, cycle * 20), 1.0f);
        state.reset();
        plugin->getStateInformation(state);
        ASSERT_GT(state.getSize(), 8u);
        plugin->releaseResources();
        plugin.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
}

// Windows has no LV2 build.
INSTANTIATE_TEST_SUITE_P(Formats, HostedPlugin,
                         ::testing::Values(FormatCase{"VST3"}
#if JUCE_PLUGINHOST_LV2
                                           ,
                                           FormatCase{"LV2"}
#endif
                                           ),
                         [](const auto& info) { return std::string(info.param.name); });

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TestSupport::ignoreXErrors();
    return RUN_ALL_TESTS();
}
