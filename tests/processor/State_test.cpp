#include "editor/ParameterUndo.h"
#include "processor/StateBlockValidator.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace
{
juce::var editorProperty(PluginProcessor& processor, const char* name)
{
    return processor.parameterState.state.getChildWithName("editor").getProperty(name);
}

// A parameter tree like the processor's, with a free choice of values and trailing bytes.
juce::MemoryBlock craftedState(std::initializer_list<std::pair<const char*, juce::var>> params,
                               int trailingBytes, int width = 900, int height = 394)
{
    juce::ValueTree tree("Parameters");
    for (const auto& [id, value] : params)
    {
        juce::ValueTree param("PARAM");
        param.setProperty("id", id, nullptr);
        param.setProperty("value", value, nullptr);
        tree.appendChild(param, nullptr);
    }
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    tree.writeToStream(out);
    const int size[] = {width, height};
    for (int i = 0; i < trailingBytes; ++i)
        out.writeByte(static_cast<char>((size[i / 4] >> (8 * (i % 4))) & 0xff));
    out.flush();
    return block;
}

// A change made with the editor, which enters the undo history.
void editorGesture(PluginProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameterState.getParameter(id);
    const float before = parameter->getValue();
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    ParameterUndo::recordGesture(&processor.undoManager, *parameter, before);
}

std::vector<std::uint8_t> bytesOf(const juce::MemoryBlock& block)
{
    auto* data = static_cast<const std::uint8_t*>(block.getData());
    return {data, data + block.getSize()};
}

// Everything a restore can change.
struct Snapshot
{
    std::vector<float> values;
    juce::var width, height;
    bool canUndo;
    bool operator==(const Snapshot& o) const
    {
        return values == o.values && width == o.width && height == o.height && canUndo == o.canUndo;
    }
};

Snapshot snapshot(PluginProcessor& processor)
{
    Snapshot s;
    for (auto* p : processor.getParameters())
        s.values.push_back(p->getValue());
    s.width = editorProperty(processor, "width");
    s.height = editorProperty(processor, "height");
    s.canUndo = processor.undoManager.canUndo();
    return s;
}
} // namespace

class StateTest : public ProcessorFixture
{
};

// The writer brings the tree up to date first: a change saved at once is in the block, and a
// processor restored from it has the value both as host parameter and in the patch.
TEST_F(StateTest, ChangeSavedAtOnceRestores)
{
    auto source = makeProcessor();
    setHostValue(*source, "mix", 80.0f);
    setHostValue(*source, "lowcut", 1.0f);
    const auto block = stateOf(*source);

    auto target = makeProcessor();
    restore(*target, block);
    EXPECT_FLOAT_EQ(hostValue(*target, "mix"), 80.0f) << "the block held a stale mix";
    EXPECT_FLOAT_EQ(static_cast<float>(patchValue(*target, "mix")), 80.0f)
        << "the restored value did not reach the patch";
    EXPECT_TRUE(target->isColorEnabled()) << "a restored lowcut did not switch the colour stages";
}

// Hosts save from threads of their own while the message thread works on the tree (the editor
// storing its size, the tree state flushing parameters). Every save holds the change made just
// before it.
TEST_F(StateTest, SavedFromAnotherThreadHoldsEveryEarlierChange)
{
    auto processor = makeProcessor();
    std::vector<std::pair<float, juce::MemoryBlock>> saves;
    std::atomic<bool> done{false};
    std::thread host(
        [&]
        {
            for (int i = 0; i < 200; ++i)
            {
                const float mix = static_cast<float>(i % 100);
                setHostValue(*processor, "mix", mix);
                saves.emplace_back(mix, stateOf(*processor));
            }
            done = true;
        });
    for (int i = 0; !done.load(); ++i)
    {
        processor->storeEditorSize(640 + i % 100, 280);
        std::this_thread::yield();
    }
    host.join();

    auto target = makeProcessor();
    for (const auto& [mix, block] : saves)
    {
        restore(*target, block);
        ASSERT_FLOAT_EQ(hostValue(*target, "mix"), mix) << "a save lost the change made before it";
    }
}

TEST_F(StateTest, BlockLayoutAndEditorSize)
{
    auto processor = makeProcessor();
    const auto first = bytesOf(stateOf(*processor));
    ASSERT_GE(first.size(), 8u);
    const std::vector<std::uint8_t> defaultSize = {0x80, 0x02, 0, 0, 0x18, 0x01, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(first.end() - 8, first.end()), defaultSize)
        << "a processor whose editor never opened must end with 640 x 280";
    EXPECT_EQ(StateBlockValidator::treeLength(first.data(), first.size()), first.size() - 8)
        << "the tree does not end where the size pair begins";

    // Saving reads a copy and never changes the live tree: saves in a row are identical.
    const auto second = bytesOf(stateOf(*processor));
    EXPECT_EQ(first, second) << "saving changed what the next save writes";

    // The block is appended to what the destination already holds.
    juce::MemoryBlock appended("host", 4);
    processor->getStateInformation(appended);
    const auto appendedBytes = bytesOf(appended);
    ASSERT_EQ(appendedBytes.size(), 4 + second.size());
    EXPECT_EQ(std::string(appendedBytes.begin(), appendedBytes.begin() + 4), "host");
    EXPECT_TRUE(std::equal(second.begin(), second.end(), appendedBytes.begin() + 4))
        << "the state was not appended after the existing content";

    restore(*processor, craftedState({{"mix", 30.0}}, 8, 900, 394));
    EXPECT_EQ(static_cast<int>(editorProperty(*processor, "width")), 900);
    EXPECT_EQ(static_cast<int>(editorProperty(*processor, "height")), 394);
    const auto saved = bytesOf(stateOf(*processor));
    const std::vector<std::uint8_t> savedSize = {0x84, 0x03, 0, 0, 0x8a, 0x01, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(saved.end() - 8, saved.end()), savedSize);
}

// A valid tree with a missing or short size pair restores the parameters; missing values read 0.
TEST_F(StateTest, ShortSizePairReadsAsZero)
{
    struct Case
    {
        int trailing;
        int width, height;
    };
    for (const Case c :
         {Case{0, 0, 0}, Case{3, 0, 0}, Case{4, 900, 0}, Case{7, 900, 0}, Case{8, 900, 394}})
    {
        auto processor = makeProcessor();
        restore(*processor, craftedState({{"Size", 12.0}}, c.trailing));
        EXPECT_FLOAT_EQ(hostValue(*processor, "Size"), 12.0f) << c.trailing << " trailing bytes";
        EXPECT_EQ(static_cast<int>(editorProperty(*processor, "width")), c.width)
            << c.trailing << " trailing bytes";
        EXPECT_EQ(static_cast<int>(editorProperty(*processor, "height")), c.height)
            << c.trailing << " trailing bytes";
    }
}

TEST_F(StateTest, RestoreClearsUndo)
{
    auto processor = makeProcessor();
    editorGesture(*processor, "Size", 70.0f);
    ASSERT_TRUE(processor->undoManager.canUndo());

    restore(*processor, craftedState({{"Size", 12.0}}, 8));
    EXPECT_FALSE(processor->undoManager.canUndo()) << "undo survived a restore";
    EXPECT_FLOAT_EQ(hostValue(*processor, "Size"), 12.0f);
}

// A state saved before a parameter existed lacks it: the parameter takes its default, so that the
// state gives back the sound it was saved with.
TEST_F(StateTest, AParameterTheStateLacksTakesItsDefault)
{
    auto processor = makeProcessor();
    setHostValue(*processor, "mix", 80.0f);
    setHostValue(*processor, "r_Feedback", 90.0f);
    restore(*processor, craftedState({{"Size", 12.0}, {"r_Feedback", 30.0}}, 8));
    EXPECT_FLOAT_EQ(hostValue(*processor, "Size"), 12.0f);
    EXPECT_FLOAT_EQ(hostValue(*processor, "r_Feedback"), 30.0f);
    EXPECT_FLOAT_EQ(hostValue(*processor, "mix"), 50.0f) << "a missing parameter kept its value";
    juce::AudioBuffer<float> buffer(2, blockSize);
    buffer.clear();
    processor->processBlock(buffer, midi);
    EXPECT_EQ(patchValue(*processor, "mix"), 50.0) << "the default did not reach the patch";
}

// A state saved by version 1.2 (the renderer's --state-out, Size 80, Decay 70, mix 35, low cut
// on), before Width and Freeze existed: it restores what it holds, and the new parameters their
// defaults, whatever they were before.
TEST_F(StateTest, AStateOfVersion12RestoresWithTheNewParametersAtTheirDefaults)
{
    juce::MemoryBlock saved;
    ASSERT_TRUE(juce::File(LUMASIL_SESSIONS_DIR "/lumasil-1.2.state").loadFileAsData(saved));
    auto processor = makeProcessor();
    setHostValue(*processor, "width", 180.0f);
    setHostValue(*processor, "freeze", 1.0f);
    restore(*processor, saved);
    EXPECT_FLOAT_EQ(hostValue(*processor, "Size"), 80.0f);
    EXPECT_FLOAT_EQ(hostValue(*processor, "r_Feedback"), 70.0f);
    EXPECT_FLOAT_EQ(hostValue(*processor, "mix"), 35.0f);
    EXPECT_FLOAT_EQ(hostValue(*processor, "lowcut"), 1.0f);
    EXPECT_FLOAT_EQ(hostValue(*processor, "width"), 100.0f);
    EXPECT_FLOAT_EQ(hostValue(*processor, "freeze"), 0.0f);
    juce::AudioBuffer<float> buffer(2, blockSize);
    buffer.clear();
    processor->processBlock(buffer, midi);
    EXPECT_EQ(patchValue(*processor, "width"), 100.0);
    EXPECT_EQ(patchValue(*processor, "freeze"), 0.0);
}

// A value that is not a finite number leaves its parameter where it was; the rest restores.
TEST_F(StateTest, NonFiniteValueKeepsCurrentValue)
{
    auto processor = makeProcessor();
    setHostValue(*processor, "mix", 80.0f);
    restore(*processor, craftedState({{"mix", std::numeric_limits<double>::quiet_NaN()},
                                      {"Size", std::numeric_limits<double>::infinity()},
                                      {"r_Damp", 33.0}},
                                     8));
    EXPECT_FLOAT_EQ(hostValue(*processor, "mix"), 80.0f);
    EXPECT_FLOAT_EQ(hostValue(*processor, "Size"), 50.0f);
    EXPECT_FLOAT_EQ(hostValue(*processor, "r_Damp"), 33.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(patchValue(*processor, "mix")), 80.0f);
}

// Damaged blocks change nothing at all: parameters, editor size, undo history.
TEST_F(StateTest, DamagedBlocksChangeNothing)
{
    auto processor = makeProcessor();
    editorGesture(*processor, "Size", 70.0f);
    const auto valid = stateOf(*processor);
    ASSERT_TRUE(processor->undoManager.canUndo());
    const auto before = snapshot(*processor);

    std::vector<std::pair<std::string, juce::MemoryBlock>> blocks;
    blocks.emplace_back("empty", juce::MemoryBlock());
    blocks.emplace_back("one zero byte", juce::MemoryBlock(1, true));
    blocks.emplace_back("half a block", juce::MemoryBlock(valid.getData(), valid.getSize() / 2));
    blocks.emplace_back("tree cut one byte short",
                        juce::MemoryBlock(valid.getData(), valid.getSize() - 9));
    std::mt19937 random(7);
    juce::MemoryBlock noise(4096);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = static_cast<char>(random());
    noise[0] = 'P'; // a plausible type name start
    blocks.emplace_back("random bytes", noise);
    blocks.emplace_back("text", juce::MemoryBlock("<?xml version=\"1.0\"?><Parameters/>", 36));

    for (const auto& [name, block] : blocks)
    {
        processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        EXPECT_TRUE(snapshot(*processor) == before)
            << "a block of " << name << " changed the state";
    }
    processor->setStateInformation(nullptr, 100);
    EXPECT_TRUE(snapshot(*processor) == before) << "a null block changed the state";
}

// A host reads normalised values after a restore and must find exactly what was saved, also
// where it had left a parameter between two of its steps: a switch at 0.48 reads as off, and a
// value off the 0.01 grid rounds to the saved one, so the tree state alone would move neither.
TEST_F(StateTest, EveryHostValueIsExactlyTheSavedOneAfterARestore)
{
    struct Case
    {
        const char* what;
        const char* id;
        float hostValue; // normalised, as a host sets it
    };
    const Case cases[] = {
        {"a switch left just below on", "lowcut", 0.48f},
        {"a switch left just above off", "lowcut", 0.52f},
        {"a value between two steps", "mix", 0.123456f},
        {"a skewed value between two steps", "r_Feedback", 0.777777f},
        {"the decay read-out", "rt60_param", 0.333333f},
    };
    auto processor = makeProcessor();
    setHostValue(*processor, "mix", 37.0f);
    setHostValue(*processor, "lowcut", 1.0f);
    const auto saved = stateOf(*processor);
    const auto savedTree = processor->parameterState.copyState();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        processor->parameterState.getParameter(c.id)->setValueNotifyingHost(c.hostValue);
        restore(*processor, saved);
        for (auto* parameter : processor->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            ASSERT_NE(ranged, nullptr);
            const float savedValue =
                savedTree.getChildWithProperty("id", ranged->paramID).getProperty("value");
            EXPECT_EQ(ranged->getValue(), ranged->convertTo0to1(savedValue))
                << ranged->paramID << " is not the saved value";
        }
    }
}

// Earlier versions snapped every value to steps of 0.01, and their saved states hold such steps.
// Values now stay where hosts put them, yet an earlier state must load the very same plain values
// as before: a restore takes each one to the normalised value and back, as the tree state does.
TEST_F(StateTest, EarlierStatesLoadTheSamePlainValues)
{
    auto processor = makeProcessor();
    for (auto* parameter : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::AudioParameterFloat*>(parameter);
        if (ranged == nullptr)
            continue;
        const auto& range = ranged->getNormalisableRange();
        // The earlier range, which snapped to its steps.
        const juce::NormalisableRange<float> earlier(range.start, range.end, 0.01f, range.skew);
        const int steps = juce::roundToInt((range.end - range.start) / 0.01f);
        int moved = 0;
        float example = 0.0f, loadedAs = 0.0f;
        for (int k = 0; k <= steps; ++k)
        {
            const float saved =
                earlier.snapToLegalValue(range.start + 0.01f * static_cast<float>(k));
            const float loaded = ranged->convertFrom0to1(ranged->convertTo0to1(saved));
            if (loaded != saved && moved++ == 0)
            {
                example = saved;
                loadedAs = loaded;
            }
        }
        EXPECT_EQ(moved, 0) << ranged->paramID << ": " << moved << " saved values load otherwise, "
                            << "e.g. " << example << " as " << loadedAs;
    }

    // A whole earlier state, into the host parameters and the patch.
    const struct
    {
        const char* id;
        float saved;
    } values[] = {{"low_cut", 85.92f}, {"lfo1_rate", 1.12f},   {"lfo1_bw", 0.45f},
                  {"himid_qf", 0.65f}, {"high_cut", 11025.5f}, {"mix", 65.0f}};
    std::initializer_list<std::pair<const char*, juce::var>> params = {
        {values[0].id, values[0].saved}, {values[1].id, values[1].saved},
        {values[2].id, values[2].saved}, {values[3].id, values[3].saved},
        {values[4].id, values[4].saved}, {values[5].id, values[5].saved}};
    restore(*processor, craftedState(params, 8));
    juce::AudioBuffer<float> buffer(2, blockSize);
    buffer.clear();
    processor->processBlock(buffer, midi);
    for (const auto& v : values)
    {
        EXPECT_EQ(hostValue(*processor, v.id), v.saved) << v.id;
        EXPECT_EQ(patchValue(*processor, v.id), static_cast<double>(v.saved)) << v.id;
    }
}
