#include "patch/MainPatcher.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace juce
{
// The framework's own step of the message loop on Linux; modal loops are off in the plug-in
// build, so the test drives the loop through this.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using PatchEngine::MainPatcher;

// Runs the message loop (and so the processor's timer) until done() holds or the time is up.
template <typename Done>
void pumpMessagesUntil(Done&& done, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done() && std::chrono::steady_clock::now() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

struct TailCase
{
    const char* name;
    float size, decay, preDelayMs;
    double expectedTail; // seconds, from the stated rule
    bool decays;         // false: the tank sustains for ever, the tail is the cap
};

// Measured (broadband T30 of impulse responses) against the read-out: short 2.02 s against 1.63,
// defaults 5.95 against 5.10, long 27.5 against 20.9. The expected tails follow the patch's rule
// (MainPatcher::tailSeconds) for those read-outs.
const TailCase tailCases[] = {
    {"short", 20, 30, 20, 4.31, true},
    {"defaults", 50, 50, 20, 12.72, true},
    {"long", 90, 80, 20, 56.75, true},
    {"longest", 100, 100, 500, MainPatcher::tailCapSeconds, false},
};

class TailLengthTest : public ProcessorFixture
{
protected:
    std::unique_ptr<PluginProcessor> makeWith(const TailCase& c, bool prepare = true)
    {
        auto processor = makeProcessor(false, prepare);
        setHostValue(*processor, "Size", c.size);
        setHostValue(*processor, "r_Feedback", c.decay);
        setHostValue(*processor, "pre_del", c.preDelayMs);
        return processor;
    }

    // Peak of every block, for `seconds` of audio: noise for the first `noiseSeconds`, then
    // silence.
    std::vector<float> blockPeaks(PluginProcessor& processor, double noiseSeconds, double seconds)
    {
        juce::Random random(1234);
        juce::AudioBuffer<float> buffer(2, blockSize);
        std::vector<float> peaks;
        const int noiseBlocks = static_cast<int>(noiseSeconds * sampleRate / blockSize);
        const int blocks = static_cast<int>(seconds * sampleRate / blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            if (b < noiseBlocks)
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample(ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
            processor.processBlock(buffer, midi);
            peaks.push_back(std::max(buffer.getMagnitude(0, 0, blockSize),
                                     buffer.getMagnitude(1, 0, blockSize)));
        }
        return peaks;
    }
};
} // namespace

// A host that stops processing once the reported tail is over must not cut anything audible.
TEST_F(TailLengthTest, ReportedTailFollowsTheRuleAndCoversTheDecay)
{
    constexpr double noiseSeconds = 3.0;
    for (const auto& c : tailCases)
    {
        SCOPED_TRACE(c.name);
        auto processor = makeWith(c);
        // A few seconds of audio, then the host asks.
        auto peaks = blockPeaks(*processor, noiseSeconds, noiseSeconds);
        const double tail = processor->getTailLengthSeconds();
        EXPECT_NEAR(tail, c.expectedTail, 0.01 * c.expectedTail)
            << "read-out " << processor->patchDecayReadout.load() << " s";
        // The same rule on the read-out the patch shows now that it has settled.
        EXPECT_NEAR(tail,
                    MainPatcher::tailSeconds(
                        {processor->patchDecayReadout.load(), c.preDelayMs, c.decay, 1}),
                    1e-9 * tail);
        if (!c.decays)
            continue;

        const auto after = blockPeaks(*processor, 0.0, tail + 5.0);
        peaks.insert(peaks.end(), after.begin(), after.end());
        const float peak = *std::max_element(peaks.begin(), peaks.end());
        const auto tailEnd =
            static_cast<std::size_t>((noiseSeconds + tail) * sampleRate / blockSize);
        const float lost = *std::max_element(peaks.begin() + tailEnd, peaks.end());
        EXPECT_LT(lost, peak * std::pow(10.0f, -90.0f / 20.0f))
            << "a host stopping after " << tail << " s cuts signal at "
            << juce::Decibels::gainToDecibels(lost / peak) << " dB below the peak";
    }
}

// A VST3 host reads the tail when it activates the plug-in, before the first block; an editor
// opened then shows the reverb time. Both follow from the settings, however they arrived, and
// agree with what the patch reads once it runs.
TEST_F(TailLengthTest, RightBeforeTheFirstBlock)
{
    for (const auto& c : tailCases)
    {
        if (!c.decays)
            continue;
        SCOPED_TRACE(c.name);
        auto set = makeWith(c, false);
        const double tail = set->getTailLengthSeconds();
        EXPECT_NEAR(tail, c.expectedTail, 0.01 * c.expectedTail) << "after construction";
        const double readout = set->decayReadout();
        EXPECT_EQ(set->patchDecayReadout.load(), 0.0) << "the patch's own read-out is not touched";

        juce::MemoryBlock state;
        set->getStateInformation(state);
        auto restored = makeProcessor(false, false);
        restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        EXPECT_EQ(restored->getTailLengthSeconds(), tail) << "after a restore";
        EXPECT_EQ(restored->decayReadout(), readout) << "after a restore";

        restored->setRateAndBufferSizeDetails(sampleRate, blockSize);
        restored->prepareToPlay(sampleRate, blockSize);
        EXPECT_EQ(restored->getTailLengthSeconds(), tail) << "after preparation";
        EXPECT_EQ(restored->decayReadout(), readout) << "after preparation";

        // Once the patch has run, the editor shows its read-out, which settles on the same.
        blockPeaks(*restored, 0.0, 2.0);
        EXPECT_NEAR(restored->decayReadout(), readout, 1e-9 * readout);
        EXPECT_EQ(restored->decayReadout(), restored->patchDecayReadout.load());
        EXPECT_EQ(restored->getTailLengthSeconds(), tail);
    }
}

// Hosts hear of a new tail when it moves noticeably, not at every block.
TEST_F(TailLengthTest, HostsAreToldOfNoticeableChangesOnly)
{
    struct Host : juce::AudioProcessorListener
    {
        int told = 0;
        double tail = 0;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor* p, const ChangeDetails& details) override
        {
            if (!details.latencyChanged)
                return;
            ++told;
            tail = p->getTailLengthSeconds();
        }
    } host;
    auto processor = makeWith(tailCases[1]);
    processor->addListener(&host);
    // Plays a second of audio, then gives the timer time to tell the host, waiting longer when
    // a message is due (a loaded machine may delay the timer) and long enough for a second one.
    auto play = [&](int expectedTold)
    {
        blockPeaks(*processor, 0.0, 1.0);
        pumpMessagesUntil([&] { return host.told >= expectedTold; }, 5000);
        pumpMessagesUntil([] { return false; }, 600);
    };

    play(0);
    EXPECT_EQ(host.told, 0) << "told of the tail it had from the start";
    setHostValue(*processor, "pre_del", 60.0f);
    play(0);
    EXPECT_EQ(host.told, 0) << "told of 40 ms more pre-delay";
    setHostValue(*processor, "r_Feedback", 80.0f);
    play(1);
    EXPECT_EQ(host.told, 1) << "a longer decay was not announced, or announced more than once";
    EXPECT_GT(host.tail, 2 * tailCases[1].expectedTail);
    processor->removeListener(&host);
}

TEST(TailLengthRule, SustainingSettingsAndNonsenseReadoutsGiveTheCap)
{
    struct Case
    {
        const char* name;
        MainPatcher::TailSettings settings;
    };
    const Case cases[] = {
        {"full feedback never decays", {20.0, 0.0, 100.0, 1.0}},
        {"bass gain of 1 or more never decays", {5.0, 0.0, 70.0, 1.5}},
        {"no read-out yet", {0.0, 20.0, 50.0, 1.0}},
        {"not a number", {std::nan(""), 20.0, 50.0, 1.0}},
        {"a very long decay", {400.0, 20.0, 95.0, 1.0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainPatcher::tailSeconds(c.settings), MainPatcher::tailCapSeconds) << c.name;

    // A bass multiplier below 1 shortens only the bass: the rest of the decay is unchanged.
    EXPECT_EQ(MainPatcher::tailSeconds({5.1, 20.0, 50.0, 0.25}),
              MainPatcher::tailSeconds({5.1, 20.0, 50.0, 1.0}));
    // A longer bass decay lengthens the tail; so does the pre-delay, one for one.
    EXPECT_GT(MainPatcher::tailSeconds({5.1, 20.0, 50.0, 1.5}),
              MainPatcher::tailSeconds({5.1, 20.0, 50.0, 1.0}));
    EXPECT_NEAR(MainPatcher::tailSeconds({5.1, 520.0, 50.0, 1.0}) -
                    MainPatcher::tailSeconds({5.1, 20.0, 50.0, 1.0}),
                0.5, 1e-9);
}
