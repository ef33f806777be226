#include "tools/render/RenderPass.h"

#include "engine/maths/Maths.h"
#include "tools/analysis/ResponseEnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <memory>

namespace Maths = PatchEngine::Maths;

namespace
{
// Output below -96 dBFS counts as silence for the automatic tail.
const float silenceThreshold = Maths::pow(10.0f, -96.0f / 20.0f);
constexpr double quietSecondsToStop = 0.5;
// With lowcut on, output within 6 dB of the colour stages' own noise peak counts as decayed.
constexpr float noiseFloorMargin = 2.0f;
// Silence rendered, and dropped, before the impulse.
constexpr double impulsePreRollSeconds = 1.0;
// The direct sound of an impulse response: the impulse on its first frame, through the dry path
// that has no delay. The reverb's own level is measured after it.
constexpr double directSoundSeconds = 0.001;

// What the colour stages' noise alone sounds like at the output: a twin of the processor with the
// same state, fed silence. It is the floor a decaying render sinks into, rather than digital
// silence, while lowcut is on.
class NoiseFloor
{
public:
    NoiseFloor(PluginProcessor& original, double sampleRate, int blockSize,
               const std::optional<std::int64_t>& seed)
        : buffer(2, blockSize)
    {
        juce::MemoryBlock state;
        original.getStateInformation(state);
        twin.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        if (seed)
            twin.seedColorStages(*seed + 2, *seed + 3);
        twin.setRateAndBufferSizeDetails(sampleRate, blockSize);
        twin.prepareToPlay(sampleRate, blockSize);
    }

    // Runs the twin for the same frames as the render; returns its output.
    const juce::AudioBuffer<float>& advance(int frames)
    {
        buffer.setSize(2, frames, false, false, true);
        buffer.clear();
        twin.processBlock(buffer, midi);
        return buffer;
    }

private:
    PluginProcessor twin;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

// The settings timed with --at, each applied at the first block that starts at or after its time.
class TimedSettings
{
public:
    explicit TimedSettings(std::vector<RenderOptions::TimedSetting> settings)
        : timed(std::move(settings))
    {
        std::stable_sort(timed.begin(), timed.end(),
                         [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    }

    void applyDue(double blockStart, const SettingApplier& apply)
    {
        while (next < timed.size() && blockStart >= timed[next].seconds)
            apply(timed[next++].setting);
    }

private:
    std::vector<RenderOptions::TimedSetting> timed;
    std::size_t next = 0;
};

// When a render with an automatic end stops.
class AutomaticEnd
{
public:
    virtual ~AutomaticEnd() = default;
    // The render's next block, and the colour stages' noise alone over the same frames (null
    // while lowcut is off).
    virtual void observe(const juce::AudioBuffer<float>& output,
                         const juce::AudioBuffer<float>* noise, int frames) = 0;
    virtual bool reached() const = 0;
};

// A file's tail ends once the output has stayed below -96 dBFS, or close to the colour stages'
// own noise, for half a second.
class QuietTail final : public AutomaticEnd
{
public:
    explicit QuietTail(double sampleRate)
        : quietFramesToStop(Maths::llround(quietSecondsToStop * sampleRate))
    {
    }

    void observe(const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>* noise,
                 int frames) override
    {
        if (noise != nullptr)
            noisePeak = std::max(noisePeak, noise->getMagnitude(0, frames));
        const float threshold = std::max(silenceThreshold, noiseFloorMargin * noisePeak);
        for (int i = 0; i < frames; ++i)
        {
            const float level =
                std::max(std::abs(output.getSample(0, i)), std::abs(output.getSample(1, i)));
            quietFrames = level >= threshold ? 0 : quietFrames + 1;
        }
    }

    bool reached() const override { return quietFrames >= quietFramesToStop; }

private:
    const juce::int64 quietFramesToStop;
    juce::int64 quietFrames = 0;
    float noisePeak = 0.0f;
};

// An impulse response ends once its slowest band has decayed 60 dB.
class RungOut final : public AutomaticEnd
{
public:
    explicit RungOut(double sampleRate)
        : end(sampleRate, static_cast<std::size_t>(Maths::llround(directSoundSeconds * sampleRate)))
    {
    }

    void observe(const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>* noise,
                 int frames) override
    {
        const auto count = static_cast<std::size_t>(frames);
        if (noise != nullptr)
            end.addFloor(noise->getReadPointer(0), noise->getReadPointer(1), count);
        end.addResponse(output.getReadPointer(0), output.getReadPointer(1), count);
    }

    bool reached() const override { return end.rungOut(); }

private:
    ResponseEnd end;
};

// The patch glides from its own start values to the settings (the tank's size over about half a
// second): an impulse goes in once they have arrived, as in a running host.
void preRoll(PluginProcessor& processor, double sampleRate, int blockSize)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    const auto frames =
        static_cast<juce::int64>(Maths::llround(impulsePreRollSeconds * sampleRate));
    for (juce::int64 done = 0; done < frames; done += blockSize)
    {
        buffer.setSize(2, static_cast<int>(std::min<juce::int64>(blockSize, frames - done)), false,
                       false, true);
        buffer.clear();
        processor.processBlock(buffer, midi);
    }
}

// The input's frames of a block: the file's, or the unit impulse on the first frame.
void readInput(juce::AudioBuffer<float>& buffer, const RenderPlan& plan, juce::int64 start,
               int frames)
{
    if (plan.reader != nullptr)
        plan.reader->read(&buffer, 0, frames, start, true, true);
    else if (start == 0)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample(ch, 0, 1.0f);
}

} // namespace

RenderRun renderThrough(PluginProcessor& processor, const RenderOptions& options,
                        const RenderPlan& plan, double sampleRate, BlockOutputs& outputs,
                        const SettingApplier& applyTimed, Progress& progress)
{
    const int blockSize = options.blockSize;
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
    if (plan.reader == nullptr)
        preRoll(processor, sampleRate, blockSize);

    TimedSettings timed(options.timedSettings);
    std::unique_ptr<AutomaticEnd> end;
    if (plan.autoEnd)
        end = plan.reader != nullptr ? std::unique_ptr<AutomaticEnd>(new QuietTail(sampleRate))
                                     : std::unique_ptr<AutomaticEnd>(new RungOut(sampleRate));
    std::unique_ptr<NoiseFloor> noiseFloor;
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    juce::int64 done = 0;
    for (;;)
    {
        const bool inTail = done >= plan.inputFrames;
        if (inTail)
        {
            if (done - plan.inputFrames >= plan.maxTailFrames || (end && end->reached()))
                break;
            if (plan.autoEnd && noiseFloor == nullptr && processor.isColorEnabled())
                noiseFloor =
                    std::make_unique<NoiseFloor>(processor, sampleRate, blockSize, options.seed);
        }
        const juce::int64 limit = inTail ? plan.inputFrames + plan.maxTailFrames : plan.inputFrames;
        const int frames = static_cast<int>(std::min<juce::int64>(blockSize, limit - done));

        timed.applyDue(static_cast<double>(done) / sampleRate, applyTimed);
        buffer.setSize(2, frames, false, false, true);
        buffer.clear();
        if (!inTail)
            readInput(buffer, plan, done, frames);
        processor.processBlock(buffer, midi);
        if (end)
            end->observe(buffer, noiseFloor ? &noiseFloor->advance(frames) : nullptr, frames);
        outputs.take(buffer, frames, processor.patchDecayReadout.load());

        done += frames;
        // An automatic tail has no planned end: it shows its length so far instead.
        const bool openEnded = plan.autoEnd && done > plan.inputFrames;
        progress.update(done,
                        openEnded      ? 0
                        : plan.autoEnd ? plan.inputFrames
                                       : plan.inputFrames + plan.maxTailFrames,
                        done > plan.inputFrames);
    }
    progress.finish();
    return {done, processor.patchDecayReadout.load()};
}

BlockOutputs::BlockOutputs(juce::AudioFormatWriter* wavWriter, std::string wavName,
                           juce::FileOutputStream* readoutStream, bool keepCopy)
    : writer(wavWriter), name(std::move(wavName)), decayReadoutStream(readoutStream),
      capture(keepCopy)
{
    if (capture)
        captured.resize(2);
}

void BlockOutputs::take(const juce::AudioBuffer<float>& buffer, int frames, double readout)
{
    if (writer != nullptr && !writer->writeFromAudioSampleBuffer(buffer, 0, frames))
        throw RenderError("cannot write output '" + name + "'");
    if (capture)
        for (int ch = 0; ch < 2; ++ch)
            captured[static_cast<std::size_t>(ch)].insert(
                captured[static_cast<std::size_t>(ch)].end(), buffer.getReadPointer(ch),
                buffer.getReadPointer(ch) + frames);
    if (decayReadoutStream != nullptr)
    {
        char line[64];
        std::snprintf(line, sizeof line, "%.17g\n", readout);
        decayReadoutStream->writeText(line, false, false, nullptr);
    }
}

Progress::Progress(bool enabled, std::ostream& stream, double rate, std::string label)
    : show(enabled), err(stream), sampleRate(rate), what(std::move(label)), start(Clock::now())
{
}

void Progress::update(juce::int64 framesDone, juce::int64 framesPlanned, bool inTail)
{
    if (!show)
        return;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (elapsed < 1.0 || elapsed - lastShown < 0.25)
        return;
    lastShown = elapsed;
    const double speed = (static_cast<double>(framesDone) / sampleRate) / elapsed;
    err << "\r" << what << ": ";
    if (inTail && framesPlanned <= 0)
        err << std::fixed << std::setprecision(1) << static_cast<double>(framesDone) / sampleRate
            << " s";
    else
        err << std::min<juce::int64>(100,
                                     framesPlanned > 0 ? framesDone * 100 / framesPlanned : 100)
            << "%";
    err << std::fixed << std::setprecision(1) << " (" << speed << "x real time)   " << std::flush;
    shown = true;
}

void Progress::finish()
{
    if (shown)
        err << "\n";
    shown = false;
}
