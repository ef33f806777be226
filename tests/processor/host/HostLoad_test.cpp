// Loads the built VST3 and LV2 bundles through JUCE's own hosting classes, as a host would:
// parameters, rendering, state, and parameter changes from another thread while rendering.
#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/support/IgnoreXErrors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

const char* const expectedNames[] = {
    "lowcut",     "low cut",     "out",       "in",         "decay", "r_InGain",   "mod rate",
    "damping",    "early shape", "mix",       "pre delay",  "size",  "brightness", "high cut",
    "mod amount", "bass freq",   "bass mult", "rt60_param", "qf",    "gain"};

// LV2 has no parameter order of its own (hosts sort them), so parameters are found by name.
juce::AudioProcessorParameter* byName(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName(100) == name)
            return p;
    ADD_FAILURE() << "no parameter named " << name;
    return nullptr;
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
        formats.addFormat(new juce::LV2PluginFormat());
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
                f->findAllTypesForFile(found, LUMASIL_VST3_BUNDLE);
            }
            else
            {
                const juce::File bundle(LUMASIL_LV2_BUNDLE);
                f->searchPathsForPlugins(
                    juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), false,
                    false);
                f->findAllTypesForFile(found, LUMASIL_LV2_URI);
            }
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

    juce::ScopedJuceInitialiser_GUI juceSystem;
    juce::AudioPluginFormatManager formats;
};
} // namespace

TEST_P(HostedPlugin, ShowsTwentyParametersInOrder)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "Lumasil");
    // An LV2 description carries no version.
    if (juce::String(GetParam().name) == "VST3")
        EXPECT_EQ(plugin->getPluginDescription().version, LUMASIL_VERSION)
            << "the host sees another version than the project's, which the editor shows";
    // A format may add its own bypass parameter.
    juce::StringArray names;
    for (auto* p : plugin->getParameters())
        if (p->getName(100) != "Bypass")
            names.add(p->getName(100));
    ASSERT_EQ(names.size(), 20) << names.joinIntoString(", ").toStdString();
    if (juce::String(GetParam().name) == "VST3")
    {
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(names[i], expectedNames[i]) << "parameter " << i << " out of order";
    }
    else
    {
        for (const char* name : expectedNames)
            EXPECT_TRUE(names.contains(name)) << "missing " << name;
    }
    auto* mix = byName(*plugin, "mix");
    ASSERT_NE(mix, nullptr);
    EXPECT_NEAR(mix->getValue(), 0.5f, 1e-4f) << "mix does not default to 50";
    // VST3 carries our text rule to the host; an LV2 control port only carries the plain value.
    const bool isVst3 = juce::String(GetParam().name) == "VST3";
    EXPECT_EQ(mix->getText(mix->getValue(), 100), isVst3 ? "50.0 %" : "50")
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

    auto* mix = byName(*plugin, "mix");
    auto* size = byName(*plugin, "size");
    ASSERT_TRUE(mix != nullptr && size != nullptr);
    mix->setValueNotifyingHost(0.8f);
    size->setValueNotifyingHost(0.25f);
    // An LV2 host hands parameter values to the plug-in through its control ports at the next
    // block, as a session does before it is saved.
    render(*plugin, 2);
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    ASSERT_GT(state.getSize(), 8u);
    plugin->releaseResources();

    auto restored = load();
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // LV2 reports restored values to the host at the next block, and the host applies them on
    // its message thread.
    render(*restored, 2);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_NEAR(byName(*restored, "mix")->getValue(), 0.8f, 1e-3f) << "mix not restored";
    EXPECT_NEAR(byName(*restored, "size")->getValue(), 0.25f, 1e-3f) << "size not restored";
    restored->releaseResources();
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
                if (p->getName(100) == "lowcut")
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

TEST_P(HostedPlugin, OpensItsEditorAtTheDesignSize)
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
    editor.reset();
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedPlugin,
                         ::testing::Values(FormatCase{"VST3"}, FormatCase{"LV2"}),
                         [](const auto& info) { return std::string(info.param.name); });

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TestSupport::ignoreXErrors();
    return RUN_ALL_TESTS();
}
