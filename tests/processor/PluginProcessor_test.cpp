/*
 * Checks the plug-in processor's behaviour towards the host and towards the patch core it wraps:
 * fixed host answers, accepted bus layouts, the host parameter list and its value-to-text rules,
 * how host changes reach the patch, the colour stages that run around the patch while lowcut is
 * on, the level meters and the decay read-out. Most tests build processors through the fixture's
 * makeProcessor, push blocks through processBlock and compare the result sample by sample with a
 * second processor fed an equivalent input. Other tests compare it with values read back from the
 * patch core by identifier. The anonymous namespace holds the table rows these comparisons use and
 * two small measuring helpers.
 */
#include "engine/maths/Maths.h"
#include "patch/ParameterTable.h"
#include "processor/ConverterColor.h"
#include "processor/ParameterAttributes.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <array>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

namespace Maths = PatchEngine::Maths;

namespace
{
using Set = juce::AudioChannelSet;

// One row of the layout table: an input set and an output set offered together to
// isBusesLayoutSupported, the expected answer, and a name printed when the answer differs.
struct LayoutCase
{
    const char* name;
    Set input;
    Set output;
    bool accepted;
};

// Expected host description of one parameter in plain units: range ends, skew and default, plus
// the text getCurrentValueAsText must print at that default.
struct ParameterRow
{
    const char* id;
    const char* name;
    float start, end, skew, defaultValue;
    const char* defaultText;
};

// The host's parameter list of the first release, in the order hosts show it: sessions and hosts
// know these by their places, names, ranges and texts.
const ParameterRow parameterTable[] = {
    {"lowcut", "Low-cut switch", 0, 1, 1, 0, "Off"},
    {"low_cut", "Low-cut frequency", 10, 800, 0.5f, 20, "20.0 hz"},
    {"post_level", "Output level", -100, 100, 1, 0, "0.00 %"},
    {"preq_level", "Input level", -100, 100, 1, 0, "0.00 %"},
    {"r_Feedback", "Decay", 0, 100, 0.5f, 50, "50.0 %"},
    {"r_InGain", "Tank input gain", 0, 100, 1, 70, "70.0 %"},
    {"lfo1_rate", "Modulation rate", 0, 3, 0.5f, 0.2f, "0.20"},
    {"r_Damp", "Damping", 0, 100, 1, 10, "10.0 %"},
    {"apf_g", "Early shape", 0, 10, 1, 5, "5.00"},
    {"mix", "Dry/wet mix", 0, 100, 1, 50, "50.0 %"},
    {"pre_del", "Pre-delay", 0, 500, 1, 20, "20.0 ms"},
    {"Size", "Size", 0, 100, 1, 50, "50.0 %"},
    {"himidfq", "High-mid frequency", 1000, 8000, 0.5f, 2000, "2000 hz"},
    {"high_cut", "High-cut frequency", 1000, 16000, 0.5f, 8000, "8000 hz"},
    {"lfo1_bw", "Modulation depth", 0, 2, 0.8f, 0.3f, "0.30"},
    {"xover", "Bass crossover", 100, 2000, 0.5f, 300, "300 hz"},
    {"bass_mult", "Bass decay multiplier", 0.25f, 2, 1, 1, "1.00"},
    {"rt60_param", "Decay time read-out", 0, 6907, 1, 0, "0.00"},
    {"himid_qf", "High-mid Q", 0.25f, 5, 1, 0.25f, "0.25"},
    {"himid_lev", "High-mid gain", -18, 18, 1, 10, "10 dB"},
};

// Snapshot of every patch-core parameter, read by index from 0 to getNumParameters() - 1;
// comparing two snapshots with == reveals a change to any parameter, not only an expected one.
std::vector<double> allPatchValues(PluginProcessor& processor)
{
    auto& core = processor.getCore();
    std::vector<double> values;
    for (PatchEngine::ParameterIndex i = 0;
         i < static_cast<PatchEngine::ParameterIndex>(core.getNumParameters()); ++i)
        values.push_back(core.getParameterValue(i));
    return values;
}

float channelRms(const juce::AudioBuffer<float>& buffer, int channel)
{
    // The squares are summed in a double, so adding many small float squares loses less precision.
    double sum = 0.0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float s = buffer.getSample(channel, i);
        sum += s * s;
    }
    // Square root of the mean square; for example, a channel alternating +0.25 and -0.25 gives
    // 0.0625 per sample and an RMS of exactly 0.25.
    return static_cast<float>(std::sqrt(sum / buffer.getNumSamples()));
}
} // namespace

// Empty subclass, so these tests are grouped under one name while their setup and helpers come
// from ProcessorFixture.
class PluginProcessorTest : public ProcessorFixture
{
};

TEST_F(PluginProcessorTest, FixedAnswersToTheHost)
{
    auto processor = makeProcessor(false, false);
    EXPECT_EQ(processor->getName(), "Lumasil");
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    EXPECT_EQ(processor->getProgramName(0), "Default Settings")
        << "a new instance is the first program, the defaults";
    EXPECT_FALSE(processor->acceptsMidi());
    EXPECT_FALSE(processor->producesMidi());
    EXPECT_FALSE(processor->isMidiEffect());
    EXPECT_TRUE(processor->hasEditor());
    EXPECT_EQ(processor->getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor->getTotalNumInputChannels(), 2) << "the default layout is stereo in";
    EXPECT_EQ(processor->getTotalNumOutputChannels(), 2);
}

TEST_F(PluginProcessorTest, OnlyMonoOrStereoInWithStereoOutIsAccepted)
{
    // Only two rows are accepted, both with a stereo output: a mono or a stereo input; a disabled
    // bus or any other width is refused.
    const LayoutCase cases[] = {
        {"mono in, stereo out", Set::mono(), Set::stereo(), true},
        {"stereo in, stereo out", Set::stereo(), Set::stereo(), true},
        {"stereo in, mono out", Set::stereo(), Set::mono(), false},
        {"mono in, mono out", Set::mono(), Set::mono(), false},
        {"input disabled", Set::disabled(), Set::stereo(), false},
        {"output disabled", Set::stereo(), Set::disabled(), false},
        {"5.1 in", Set::create5point1(), Set::stereo(), false},
        {"quadraphonic out", Set::stereo(), Set::quadraphonic(), false},
    };
    auto processor = makeProcessor(false, false);
    for (const auto& c : cases)
    {
        // One input bus and one output bus, matching the single bus on each side that the
        // processor reports.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.input);
        layout.outputBuses.add(c.output);
        EXPECT_EQ(processor->isBusesLayoutSupported(layout), c.accepted) << c.name;
    }
}

// The first release's parameters keep their places and descriptions; parameters appended since
// follow them in the table's host order.
TEST_F(PluginProcessorTest, HostParametersInLayoutOrder)
{
    using Table = PatchEngine::ParameterTable;
    auto processor = makeProcessor(false, false);
    const auto& parameters = processor->getParameters();
    // Asserted rather than expected, because the loop below looks up hostOrder by host position
    // and needs exactly one host parameter per table row.
    ASSERT_EQ(parameters.size(), static_cast<int>(Table::count));
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        ASSERT_NE(ranged, nullptr);
        // hostOrder maps a host position to a table row; the row's id is the identifier expected
        // at that position.
        EXPECT_EQ(ranged->paramID, Table::row(Table::hostOrder[static_cast<std::size_t>(i)]).id)
            << "parameter " << i << " is out of order";
        // Positions past the rows listed above are checked for order only.
        if (i >= static_cast<int>(std::size(parameterTable)))
            continue;
        const auto& row = parameterTable[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(ranged->paramID, row.id) << "parameter " << i << " of the first release moved";
        // A length of 100 is enough for every full name here, so no name is shortened.
        EXPECT_EQ(ranged->getName(100), row.name);
        EXPECT_EQ(ranged->getVersionHint(), 1);
        EXPECT_EQ(ranged->getLabel(), "");
        // The decay read-out is the patch's measurement, not something to automate.
        EXPECT_EQ(ranged->isAutomatable(), std::string(row.id) != "rt60_param");
        EXPECT_FALSE(ranged->isMetaParameter());
        const auto& range = ranged->getNormalisableRange();
        EXPECT_EQ(range.start, row.start);
        EXPECT_EQ(range.end, row.end);
        // A bool parameter is a two-value switch, so its skew and step are not checked; position 0
        // must be the only one.
        const bool isSwitch = dynamic_cast<juce::AudioParameterBool*>(ranged) != nullptr;
        EXPECT_EQ(isSwitch, i == 0) << "only lowcut is a switch";
        if (!isSwitch)
        {
            EXPECT_EQ(range.skew, row.skew);
            // Every continuous parameter steps by 0.01 in plain units.
            EXPECT_EQ(range.interval, 0.01f);
            EXPECT_FALSE(range.symmetricSkew);
        }
        // getDefaultValue is normalised to 0..1; convertFrom0to1 maps it back to plain units, with
        // a float tolerance because skewed ranges do not map back exactly.
        EXPECT_FLOAT_EQ(ranged->convertFrom0to1(ranged->getDefaultValue()), row.defaultValue);
        // The default text shows which text rule each parameter uses, for example 20 printing as
        // "20.0 hz" for the low-cut frequency and as "20.0 ms" for the pre-delay.
        EXPECT_EQ(ranged->getCurrentValueAsText(), row.defaultText) << "wrong text rule";
    }
}

TEST(ParameterAttributes, ValueToTextRules)
{
    // A rule is a plain function from a value and an int to text; every case calls it with 2 as
    // the int.
    struct Case
    {
        juce::String (*rule)(float, int);
        float value;
        const char* text;
    };
    using namespace ParameterAttributes;
    // The cases pin the rounding edges: decimals are chosen after rounding, so 9.996 becomes "10.0
    // %" and 99.96 becomes "100 %", while 9.994 stays "9.99 %"; negative percentages keep two
    // decimals, and dB values below 10 in magnitude keep one decimal while larger ones keep none.
    const Case cases[] = {
        {percentText, 9.994f, "9.99 %"}, {percentText, 9.996f, "10.0 %"},
        {percentText, 99.96f, "100 %"},  {percentText, -50.0f, "-50.00 %"},
        {percentText, 5.0f, "5.00 %"},   {percentText, 50.0f, "50.0 %"},
        {percentText, 100.0f, "100 %"},  {dbText, 9.94f, "9.9 dB"},
        {dbText, 9.96f, "10 dB"},        {dbText, -18.0f, "-18 dB"},
        {dbText, -12.34f, "-12 dB"},     {dbText, -9.94f, "-9.9 dB"},
        {dbText, 0.0f, "0.0 dB"},        {msText, 20.0f, "20.0 ms"},
        {msText, 99.96f, "100 ms"},      {msText, 499.5f, "500 ms"},
        {hzText, 8000.0f, "8000 hz"},    {hzText, 10.0f, "10.0 hz"},
        {hzText, 99.94f, "99.9 hz"},     {semitoneText, 3.0f, "3.0 st"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rule(c.value, 2), c.text) << "value " << c.value;
}

// The host defaults, not the patch's own start values, are what the patch runs with: they are
// queued at construction and still hold after the patch's start-up at the first block.
TEST_F(PluginProcessorTest, NewProcessorSendsEveryHostDefaultToThePatch)
{
    // Read before any prepareToPlay or block, so these are the values queued when the processor
    // was constructed.
    auto processor = makeProcessor(false, false);
    for (const auto& row : parameterTable)
        EXPECT_FLOAT_EQ(static_cast<float>(patchValue(*processor, row.id)), row.defaultValue)
            << "the patch did not receive the host default of " << row.id;

    // As a host does, the rate and block size are set before preparation, and then one silent
    // block lets the patch run its start-up.
    processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor->prepareToPlay(sampleRate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    buffer.clear();
    processor->processBlock(buffer, midi);
    for (const auto& row : parameterTable)
    {
        if (std::string(row.id) == "rt60_param")
            continue; // the patch's own measurement replaces it
        EXPECT_FLOAT_EQ(static_cast<float>(patchValue(*processor, row.id)), row.defaultValue)
            << "the patch's start-up overrode the host default of " << row.id;
    }
}

TEST_F(PluginProcessorTest, HostChangesReachThePatchByIdentifier)
{
    // Whatever default arguments makeProcessor takes here, the checks below only need the patch to
    // hold the host's values.
    auto processor = makeProcessor();
    setHostValue(*processor, "Size", 80.0f);
    setHostValue(*processor, "himid_lev", -6.5f);
    // Compared with a tolerance, since the host parameter holds a float and the patch value is
    // read back as a double.
    EXPECT_NEAR(patchValue(*processor, "Size"), 80.0, 1e-3);
    EXPECT_NEAR(patchValue(*processor, "himid_lev"), -6.5, 1e-3);
    // mix keeps its default of 50, so the two changes touched only their own identifiers.
    EXPECT_NEAR(patchValue(*processor, "mix"), 50.0, 1e-6) << "an unrelated parameter moved";
}

TEST_F(PluginProcessorTest, UnknownIdentifierIsIgnored)
{
    auto processor = makeProcessor();
    const auto before = allPatchValues(*processor);
    // Calls the listener callback directly, as the parameter state would, with an identifier that
    // matches nothing and an empty one; 77 lies outside every range.
    processor->parameterChanged("no_such_parameter", 1.0f);
    processor->parameterChanged("", 77.0f);
    EXPECT_EQ(allPatchValues(*processor), before)
        << "a change of an unknown identifier reached a patch parameter";
}

TEST_F(PluginProcessorTest, LowcutSwitchesColourStagesAndThePatch)
{
    auto processor = makeProcessor();
    juce::AudioBuffer<float> buffer(2, blockSize);

    // Off: silence passes the patch alone and stays silent.
    buffer.clear();
    processor->processBlock(buffer, midi);
    EXPECT_EQ(buffer.getMagnitude(0, blockSize), 0.0f)
        << "silence came out non-silent with lowcut off";

    // One host change must do two things: turn on the processor's colour flag and set the patch's
    // own lowcut parameter to 1.
    setHostValue(*processor, "lowcut", 1.0f);
    EXPECT_TRUE(processor->isColorEnabled());
    EXPECT_EQ(patchValue(*processor, "lowcut"), 1.0);
    buffer.clear();
    processor->processBlock(buffer, midi);
    // The colour stages add noise, so even a silent input gives a non-silent output once they run.
    EXPECT_GT(buffer.getMagnitude(0, blockSize), 0.0f)
        << "the colour stages did not add their noise at the block after lowcut went on";

    // Loud input: the output stage bounds everything to 0.9.
    for (int b = 0; b < 20; ++b)
    {
        fillSignal(buffer, b * blockSize, 4.0f);
        processor->processBlock(buffer, midi);
        // Asserted, so the test stops at the first block where the bound fails instead of
        // reporting every later block.
        ASSERT_LE(buffer.getMagnitude(0, blockSize), 0.9f)
            << "output stage not bounding, block " << b;
    }

    setHostValue(*processor, "lowcut", 0.0f);
    EXPECT_FALSE(processor->isColorEnabled());
    EXPECT_EQ(patchValue(*processor, "lowcut"), 0.0);
}

// A host may set the switch between its two values. The plug-in acts on the nearer one and tells
// the host so (a host hears the parameter's listeners): from the message thread once the host's
// call has returned, from another thread at the next block.
TEST_F(PluginProcessorTest, SwitchSetBetweenItsValuesSnapsAndTellsTheHost)
{
    // Plays the host: records the last normalised value a listener of the parameter is sent. last
    // is atomic because it may be written from the automation thread or during processBlock while
    // the test thread reads it.
    struct Heard : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float value) override { last = value; }
        void parameterGestureChanged(int, bool) override {}
        std::atomic<float> last{-1.0f};
    };
    auto processor = makeProcessor();
    // 0.52 is nearer 1 and 0.48 is nearer 0, so the switch should snap to 1 and then to 0.
    auto* toggle = processor->parameterState.getParameter("lowcut");
    Heard host;
    toggle->addListener(&host);
    juce::AudioBuffer<float> buffer(2, blockSize);

    toggle->setValueNotifyingHost(0.52f);
    // Runs the message loop for 50 ms, so anything posted to the message thread is delivered
    // before the checks.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(toggle->getValue(), 1.0f) << "set from the message thread";
    EXPECT_EQ(host.last.load(), 1.0f) << "the host was not told";
    EXPECT_TRUE(processor->isColorEnabled());

    // The thread is joined before the block is processed, so the correction is checked only after
    // processBlock has run.
    std::thread automation([&] { toggle->setValueNotifyingHost(0.48f); });
    automation.join();
    buffer.clear();
    processor->processBlock(buffer, midi);
    EXPECT_EQ(toggle->getValue(), 0.0f) << "set from another thread";
    EXPECT_EQ(host.last.load(), 0.0f) << "the host was not told";
    EXPECT_FALSE(processor->isColorEnabled());
    // Removed before host goes out of scope; host is declared after processor, so it is destroyed
    // first and the parameter must not keep a pointer to it.
    toggle->removeListener(&host);
}

// With lowcut on, the output is exactly the output stage applied to the patch's rendering of the
// input stage's output; off, the patch alone; on again, the stages go on from their state. The
// reference is a processor whose patch gets lowcut directly, with stand-alone stages seeded alike.
TEST_F(PluginProcessorTest, ColourStagesRunAroundThePatchWhileLowcutIsOn)
{
    // The same seeds go to the processor's stages and to the stand-alone ones, so both sides
    // produce the same noise sample for sample.
    const std::int64_t inputSeed = 0x5eed0001, outputSeed = 0x5eed0002;
    for (const bool monoInput : {false, true})
    {
        SCOPED_TRACE(monoInput ? "mono in" : "stereo in");
        auto processor = makeProcessor(monoInput);
        processor->seedColorStages(inputSeed, outputSeed);
        // The reference is always stereo in; for a mono processor the test copies channel 0 into
        // channel 1 itself, which MonoInputFeedsBothPatchInputs shows to be equivalent.
        auto reference = makeProcessor(false);
        ConverterColor inputStage(inputSeed), outputStage(outputSeed);
        inputStage.prepare(sampleRate, ConverterColor::inputSettings());
        outputStage.prepare(sampleRate, ConverterColor::outputSettings());
        auto& referenceCore = reference->getCore();
        // The reference's lowcut is set straight on its core, never through its host parameter, so
        // its own colour stages stay off and its processBlock gives the patch alone.
        const auto lowcutIndex = referenceCore.getParameterIndexForID("lowcut");

        // Applies one stage to both channels, reading the drive once per block and passing its
        // tanh alongside it.
        auto colour = [](ConverterColor& stage, juce::AudioBuffer<float>& b)
        {
            const float drive = stage.getDrive();
            for (int ch = 0; ch < 2; ++ch)
                stage.processChannel(b.getWritePointer(ch), b.getNumSamples(), ch, drive,
                                     Maths::tanh(drive));
        };

        // Off, on, off, on: the stand-alone stages are never reset, so the second on phase only
        // matches if the processor's stages carry on from their earlier state rather than
        // restarting.
        const bool phases[] = {false, true, false, true};
        int block = 0;
        for (const bool on : phases)
        {
            setHostValue(*processor, "lowcut", on ? 1.0f : 0.0f);
            referenceCore.setParameterValue(lowcutIndex, on ? 1.0 : 0.0, 0);
            // block keeps counting across phases, so each block is filled from a running position
            // and never repeats an earlier block's input.
            for (int b = 0; b < 6; ++b, ++block)
            {
                juce::AudioBuffer<float> actual(2, blockSize), expected(2, blockSize);
                fillSignal(actual, block * blockSize, 0.6f);
                if (monoInput)
                    actual.copyFrom(1, 0, actual, 0, 0, blockSize);
                // expected starts from the exact input the processor gets, including the mono
                // copy.
                expected.makeCopyOf(actual);

                processor->processBlock(actual, midi);
                // The reference path is input stage, then the patch, then output stage; any other
                // order or an extra step would show as a sample mismatch.
                if (on)
                    colour(inputStage, expected);
                reference->processBlock(expected, midi);
                if (on)
                    colour(outputStage, expected);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_EQ(actual.getSample(ch, i), expected.getSample(ch, i))
                            << "block " << block << " (lowcut " << (on ? "on" : "off")
                            << ") channel " << ch << " sample " << i;
            }
        }
    }
}

// A block of no samples changes nothing: the patch, the colour stages' noise and the decay
// read-out go on exactly as if it had not been there.
TEST_F(PluginProcessorTest, ZeroSampleBlocksChangeNothing)
{
    auto interrupted = makeProcessor();
    auto reference = makeProcessor();
    for (auto* p : {interrupted.get(), reference.get()})
    {
        // Both processors get the same seeds and lowcut on, so the colour noise is part of what
        // must match.
        p->seedColorStages(11, 12);
        setHostValue(*p, "lowcut", 1.0f);
    }
    // A buffer with two channels and no samples.
    juce::AudioBuffer<float> empty(2, 0);
    for (int b = 0; b < 8; ++b)
    {
        juce::AudioBuffer<float> x(2, blockSize), y(2, blockSize);
        fillSignal(x, b * blockSize);
        y.makeCopyOf(x);
        // An empty block before and after each real one; if an empty block advanced the noise, the
        // patch or the meter count, x would drift away from y.
        interrupted->processBlock(empty, midi);
        interrupted->processBlock(x, midi);
        interrupted->processBlock(empty, midi);
        reference->processBlock(y, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ(x.getSample(ch, i), y.getSample(ch, i))
                    << "an empty block changed the output of block " << b;
        // The decay read-out must also be unaffected by the empty blocks.
        EXPECT_EQ(interrupted->patchDecayReadout.load(), reference->patchDecayReadout.load());
    }
}

TEST_F(PluginProcessorTest, PreparationReadsTheLowcutSwitch)
{
    auto processor = makeProcessor(false, false);
    setHostValue(*processor, "lowcut", 1.0f);
    // Makes the precondition: the flag says off while the host parameter still says on, and the
    // assertion confirms it.
    processor->parameterChanged("lowcut", 0.0f); // the flag alone, out of step with the parameter
    ASSERT_FALSE(processor->isColorEnabled());
    // Preparation must take the flag from the parameter's value, not keep the stale one.
    processor->prepareToPlay(sampleRate, blockSize);
    EXPECT_TRUE(processor->isColorEnabled()) << "preparation did not re-read lowcut";
}

// A mono input is copied to both patch inputs: the result equals a stereo input carrying the
// same signal on both channels, whatever the host left in the second channel.
TEST_F(PluginProcessorTest, MonoInputFeedsBothPatchInputs)
{
    auto mono = makeProcessor(true);
    auto stereo = makeProcessor(false);
    for (int b = 0; b < 40; ++b)
    {
        juce::AudioBuffer<float> m(2, blockSize), s(2, blockSize);
        fillSignal(m, b * blockSize);
        for (int i = 0; i < blockSize; ++i)
            m.setSample(1, i, 123.0f); // garbage the processor must clear
        s.makeCopyOf(m);
        // s carries channel 0 on both channels, the dual-mono equivalent of the mono input.
        s.copyFrom(1, 0, s, 0, 0, blockSize);
        mono->processBlock(m, midi);
        stereo->processBlock(s, midi);
        // Exact equality over 40 blocks, so the 123 left in channel 1 never reaches the patch.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ(m.getSample(ch, i), s.getSample(ch, i))
                    << "mono and dual-mono differ at block " << b << " channel " << ch;
    }
}

// The input meter is measured before the copy: it reflects channel 0 of a mono input only.
TEST_F(PluginProcessorTest, MonoInputMeterMeasuresChannelZero)
{
    auto processor = makeProcessor(true);
    juce::AudioBuffer<float> buffer(2, blockSize);
    float expected = 0.0f;
    // Stops as soon as the input meter's target first leaves 0, and after at most 31 blocks, since
    // targets change only on every 30th block; expected then holds the RMS of the block that set
    // the target.
    for (int b = 0; b < 31 && processor->inputLevel.getTargetValue() == 0.0f; ++b)
    {
        buffer.clear();
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample(0, i, (i % 2 == 0 ? 0.25f : -0.25f));
            // If channel 1 were included the target would rise: ((0.0625 + 0.81) / 2)
            // squared-rooted is about 0.66, not 0.25.
            buffer.setSample(1, i, 0.9f);
        }
        expected = channelRms(buffer, 0);
        processor->processBlock(buffer, midi);
    }
    EXPECT_FLOAT_EQ(processor->inputLevel.getTargetValue(), expected)
        << "the input meter did not measure channel 0 alone";
}

// Meter targets change only on every 30th block, and each reading glides linearly for half a
// second of audio. Zero-sample blocks neither count nor move the meters.
TEST_F(PluginProcessorTest, MetersUpdateEveryThirtiethBlockAndGlide)
{
    auto processor = makeProcessor();
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::AudioBuffer<float> empty(2, 0);
    const float rampSteps = 24000.0f; // half a second at 48 kHz
    std::vector<int> changes;
    float rampStart = 0.0f;
    // Starting from the initial target, the first measurement counts as a change.
    float lastTarget = processor->inputLevel.getTargetValue();
    for (int b = 0; b < 100; ++b)
    {
        // A louder input on every block, so every measurement gives a new target.
        const float amplitude = 0.001f * static_cast<float>(b + 1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(ch, i, i % 2 ? amplitude : -amplitude);
        // The meter's value before this block; if this block sets a new target, the new glide
        // starts from it.
        const float before = processor->inputLevel.getCurrentValue();
        processor->processBlock(buffer, midi);
        const float current = processor->inputLevel.getCurrentValue();
        const float target = processor->inputLevel.getTargetValue();

        // An empty block after every real one; it must neither move the meter nor count towards
        // the 30.
        processor->processBlock(empty, midi);
        EXPECT_EQ(processor->inputLevel.getCurrentValue(), current)
            << "an empty block moved the meter";
        EXPECT_EQ(processor->inputLevel.getTargetValue(), target)
            << "an empty block moved the meter";

        if (target != lastTarget)
        {
            changes.push_back(b);
            rampStart = before;
            EXPECT_FLOAT_EQ(target, amplitude) << "the input meter is not the block's RMS";
            EXPECT_GT(processor->outputLevel.getTargetValue(), 0.0f)
                << "the output meter was not measured on the same block";
        }
        if (!changes.empty())
        {
            // The block that sets a target already advances the glide by its own samples, so it
            // counts as 1; the fraction clamps at 1 once blocksIntoRamp x blockSize reaches 24000
            // samples, and from then on current equals the target.
            const float blocksIntoRamp = static_cast<float>(b - changes.back() + 1);
            const float expected =
                rampStart +
                (target - rampStart) * std::min(1.0f, blocksIntoRamp * blockSize / rampSteps);
            EXPECT_NEAR(current, expected, 1e-5f)
                << "the meter does not glide linearly, block " << b;
        }
        lastTarget = target;
    }
    // 100 blocks leave room for at least three updates 30 blocks apart.
    ASSERT_GE(changes.size(), 3u) << "the meters were not updated within 100 blocks";
    for (std::size_t i = 1; i < changes.size(); ++i)
        EXPECT_EQ(changes[i] - changes[i - 1], 30) << "meter updates are not 30 blocks apart";
}

// A NaN, an infinity or a sample beyond the input limit must not reach the patch: it is treated
// as silence. Samples up to the limit pass unchanged.
TEST_F(PluginProcessorTest, FaultyInputIsReplacedBySilence)
{
    auto poisoned = makeProcessor();
    auto reference = makeProcessor();
    // The largest input magnitude that passes to the patch unchanged.
    const float limit = PluginProcessor::inputLimit;
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         2e38f,
                         -1e20f,
                         std::nextafter(limit, 2 * limit)};
    constexpr int numBad = sizeof(bad) / sizeof(bad[0]);
    for (int b = 0; b < 30; ++b)
    {
        juce::AudioBuffer<float> p(2, blockSize), r(2, blockSize);
        fillSignal(p, b * blockSize);
        r.makeCopyOf(p);
        if (b == 2)
            for (int k = 0; k < numBad; ++k)
            {
                // Faulty samples alternate channels and sit 50 samples apart; the reference has 0
                // at the same places, so the outputs only match if each faulty sample was replaced
                // by silence.
                p.setSample(k % 2, 10 + 50 * k, bad[k]);
                r.setSample(k % 2, 10 + 50 * k, 0.0f);
            }
        if (b == 4)
        {
            // A sample of exactly -limit must pass unchanged, so the reference keeps it too.
            p.setSample(0, 7, -limit);
            r.setSample(0, 7, -limit);
        }
        poisoned->processBlock(p, midi);
        reference->processBlock(r, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                // Checked first, so a non-finite output is reported as such rather than as a plain
                // mismatch.
                ASSERT_TRUE(std::isfinite(p.getSample(ch, i))) << "non-finite output, block " << b;
                ASSERT_EQ(p.getSample(ch, i), r.getSample(ch, i))
                    << "a faulty sample was not treated as 0, or one at the limit was, block " << b;
            }
    }
    // The faulty samples must not have made the patch's decay measurement non-finite either.
    EXPECT_TRUE(std::isfinite(poisoned->patchDecayReadout.load()));
}

// Several instances in one process, processed in turn on one thread as a host does: each meters
// its own signal, on its own cadence.
TEST_F(PluginProcessorTest, EachInstanceMetersItsOwnSignal)
{
    // One group of two instances and one of three; the silent instance (0.0) checks that its
    // output meter stays at zero while its neighbours' move.
    const std::vector<std::vector<float>> groups = {{0.2f, 0.05f}, {0.1f, 0.0f, 0.4f}};
    for (const auto& amplitudes : groups)
    {
        SCOPED_TRACE(std::to_string(amplitudes.size()) + " instances");
        std::vector<std::unique_ptr<PluginProcessor>> processors;
        for (size_t k = 0; k < amplitudes.size(); ++k)
            processors.push_back(makeProcessor());
        juce::AudioBuffer<float> buffer(2, blockSize);
        // The instances take turns on one thread and share one buffer, which is refilled with each
        // instance's own amplitude before its block.
        for (int b = 0; b < 95; ++b)
            for (size_t k = 0; k < processors.size(); ++k)
            {
                const float a = amplitudes[k];
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample(ch, i, i % 2 ? a : -a);
                processors[k]->processBlock(buffer, midi);
            }
        for (size_t k = 0; k < processors.size(); ++k)
        {
            // A square wave of plus and minus a has an RMS of a, so each target must equal its own
            // amplitude and not a neighbour's.
            EXPECT_FLOAT_EQ(processors[k]->inputLevel.getTargetValue(), amplitudes[k])
                << "instance " << k << " does not meter its own input";
            // Only an instance with a silent input may show a zero output level.
            EXPECT_EQ(processors[k]->outputLevel.getTargetValue() > 0.0f, amplitudes[k] > 0.0f)
                << "instance " << k << "'s output meter does not follow its own output";
        }
    }
}

// The decay read-out follows the patch's measurement after every block.
TEST_F(PluginProcessorTest, DecayTimeIsReadBackAfterBlocks)
{
    auto processor = makeProcessor();
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int b = 0; b < 50; ++b)
    {
        fillSignal(buffer, b * blockSize);
        processor->processBlock(buffer, midi);
        // Checked after every block, so the read-out never lags the patch's own value.
        EXPECT_EQ(processor->patchDecayReadout.load(), patchValue(*processor, "rt60_param"));
    }
    EXPECT_GT(processor->patchDecayReadout.load(), 0.0) << "the patch reported no decay time";
    // The host parameter keeps its default of 0; the measurement goes only to patchDecayReadout.
    EXPECT_EQ(hostValue(*processor, "rt60_param"), 0.0f)
        << "the patch's measurement leaked into the host parameter";

    // A host value reaches the patch and is replaced by the next measurement.
    setHostValue(*processor, "rt60_param", 5000.0f);
    // A host value is first written into the patch like any other parameter.
    EXPECT_NEAR(patchValue(*processor, "rt60_param"), 5000.0, 0.01);
    // Measurements every 5 ms reach the read-back within a few blocks.
    int blocks = 0;
    // At most 4 blocks; the loop stops early once the read-out differs from 5000.
    do
    {
        fillSignal(buffer, (50 + blocks) * blockSize);
        processor->processBlock(buffer, midi);
    } while (++blocks < 4 && processor->patchDecayReadout.load() == 5000.0);
    EXPECT_NE(processor->patchDecayReadout.load(), 5000.0) << "the measurement did not replace it";
    // After replacement the read-out still matches the patch value exactly.
    EXPECT_EQ(processor->patchDecayReadout.load(), patchValue(*processor, "rt60_param"));
}
