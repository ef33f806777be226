#include "tools/render/Renderer.h"

#include "processor/PluginProcessor.h"
#include "processor/StateBlockValidator.h"
#include "tools/render/RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <memory>
#include <sstream>

namespace
{
// Output below -96 dBFS counts as silence for the automatic tail.
const float silenceThreshold = std::pow(10.0f, -96.0f / 20.0f);
constexpr double quietSecondsToStop = 0.5;

std::string formatNumber(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string validIdentifiers(PluginProcessor& processor)
{
    std::string list;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
            list += (list.empty() ? "" : ", ") + withId->paramID.toStdString();
    return list;
}

juce::RangedAudioParameter& findParameter(PluginProcessor& processor, const std::string& id)
{
    auto* parameter = processor.parameterState.getParameter(juce::String(id));
    if (parameter == nullptr)
        throw RenderError("unknown parameter '" + id +
                          "'; valid identifiers: " + validIdentifiers(processor));
    return *parameter;
}

// Clamps to the parameter's range (with a warning) and sets it as a host would.
void applySetting(PluginProcessor& processor, const RenderOptions::Setting& setting,
                  std::ostream& err)
{
    auto& parameter = findParameter(processor, setting.id);
    const auto& range = parameter.getNormalisableRange();
    double value = setting.value;
    const double clamped =
        std::clamp(value, static_cast<double>(range.start), static_cast<double>(range.end));
    if (clamped != value)
    {
        err << "lumasil-render: warning: " << setting.id << "=" << formatNumber(value)
            << " is outside " << formatNumber(range.start) << " .. " << formatNumber(range.end)
            << "; using " << formatNumber(clamped) << "\n";
        value = clamped;
    }
    parameter.setValueNotifyingHost(parameter.convertTo0to1(static_cast<float>(value)));
}

void listParameters(PluginProcessor& processor, std::ostream& out)
{
    out << std::left << std::setw(12) << "id" << std::setw(25) << "name" << std::setw(22) << "range"
        << "default\n";
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr)
            continue;
        const auto& range = ranged->getNormalisableRange();
        const bool isSwitch = dynamic_cast<juce::AudioParameterBool*>(parameter) != nullptr;
        const std::string rangeText =
            isSwitch ? "0 (off) or 1 (on)"
                     : formatNumber(range.start) + " .. " + formatNumber(range.end);
        const float defaultValue = ranged->convertFrom0to1(ranged->getDefaultValue());
        out << std::left << std::setw(12) << ranged->paramID.toStdString() << std::setw(25)
            << ("\"" + ranged->getName(64).toStdString() + "\"") << std::setw(22) << rangeText
            << formatNumber(defaultValue) << "\n";
    }
}

juce::MemoryBlock readWholeFile(const std::string& path, const char* what)
{
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(path));
    if (file.isDirectory())
        throw RenderError(std::string("cannot read ") + what + " '" + path +
                          "': it is a directory");
    if (!file.existsAsFile())
        throw RenderError(std::string("cannot read ") + what + " '" + path + "': no such file");
    juce::MemoryBlock block;
    if (!file.loadFileAsData(block))
        throw RenderError(std::string("cannot read ") + what + " '" + path + "'");
    return block;
}

std::unique_ptr<juce::FileOutputStream> createOutput(const std::string& path, const char* what)
{
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(path));
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    // The stream appends to an existing file: start it afresh.
    if (!stream->openedOk() || !stream->setPosition(0) || stream->truncate().failed())
        throw RenderError(std::string("cannot write ") + what + " '" + path + "'");
    return stream;
}

std::unique_ptr<juce::AudioFormatReader> openInput(juce::AudioFormatManager& formats,
                                                   const std::string& path)
{
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(path));
    if (file.isDirectory())
        throw RenderError("cannot read input '" + path + "': it is a directory");
    if (!file.existsAsFile())
        throw RenderError("cannot read input '" + path + "': no such file");
    auto stream = file.createInputStream();
    if (stream == nullptr)
        throw RenderError("cannot read input '" + path + "': permission denied");
    std::unique_ptr<juce::AudioFormatReader> reader(
        formats.createReaderFor(std::unique_ptr<juce::InputStream>(std::move(stream))));
    if (reader == nullptr)
        throw RenderError("unsupported format: '" + path + "' is not a readable WAV or AIFF file");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw RenderError("unsupported format: '" + path + "' has " +
                          std::to_string(reader->numChannels) + " channels; mono or stereo only");
    if (!(reader->sampleRate >= 1000.0 && reader->sampleRate <= 1536000.0))
        throw RenderError("unsupported format: '" + path + "' has a sample rate of " +
                          formatNumber(reader->sampleRate) + " Hz");
    return reader;
}

class Progress
{
public:
    Progress(bool enabled, std::ostream& stream, double rate)
        : show(enabled), err(stream), sampleRate(rate), start(Clock::now())
    {
    }

    void update(juce::int64 framesDone, juce::int64 framesPlanned, bool inTail)
    {
        if (!show)
            return;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed < 1.0 || elapsed - lastShown < 0.25)
            return;
        lastShown = elapsed;
        const double speed = (static_cast<double>(framesDone) / sampleRate) / elapsed;
        err << "\rrendering: ";
        if (inTail && framesPlanned <= 0)
            err << "tail " << std::fixed << std::setprecision(1)
                << static_cast<double>(framesDone) / sampleRate << " s";
        else
            err << std::min<juce::int64>(100,
                                         framesPlanned > 0 ? framesDone * 100 / framesPlanned : 100)
                << "%";
        err << std::fixed << std::setprecision(1) << " (" << speed << "x real time)   "
            << std::flush;
        shown = true;
    }

    void finish()
    {
        if (shown)
            err << "\n";
    }

private:
    using Clock = std::chrono::steady_clock;
    bool show;
    std::ostream& err;
    double sampleRate;
    Clock::time_point start;
    double lastShown = 0.0;
    bool shown = false;
};

int render(const RenderOptions& options, std::ostream& out, std::ostream& err, bool showProgress)
{
    // WAV and AIFF only, whichever other formats the framework happens to be built with.
    juce::AudioFormatManager formats;
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
    auto reader = openInput(formats, options.input);
    const double sampleRate = reader->sampleRate;
    const int inputChannels = static_cast<int>(reader->numChannels);

    PluginProcessor processor;
    if (inputChannels == 1)
        processor.setBusesLayout(
            {{juce::AudioChannelSet::mono()}, {juce::AudioChannelSet::stereo()}});

    if (!options.stateIn.empty())
    {
        const auto block = readWholeFile(options.stateIn, "state");
        if (!StateBlockValidator::treeLength(block.getData(), block.getSize()))
            throw RenderError("'" + options.stateIn + "' is not a Lumasil state block");
        processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    }

    // Every identifier is checked before anything is rendered or written.
    for (const auto& timed : options.timedSettings)
        findParameter(processor, timed.setting.id);
    for (const auto& setting : options.settings)
        applySetting(processor, setting, err);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (cwd.getChildFile(options.output) == cwd.getChildFile(options.input))
        throw RenderError("the output '" + options.output + "' would overwrite the input");
    auto outputStream = createOutput(options.output, "output");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(outputStream.get(), sampleRate, 2, options.bits, {}, 0));
    if (writer == nullptr)
        throw RenderError("cannot write output '" + options.output + "'");
    outputStream.release(); // the writer owns it now

    std::unique_ptr<juce::FileOutputStream> rt60Stream;
    if (!options.rt60Out.empty())
        rt60Stream = createOutput(options.rt60Out, "decay-time file");

    const int blockSize = options.blockSize;
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);

    std::vector<RenderOptions::TimedSetting> timed = options.timedSettings;
    std::stable_sort(timed.begin(), timed.end(),
                     [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    std::size_t nextTimed = 0;

    const juce::int64 inputFrames = std::max<juce::int64>(0, reader->lengthInSamples);
    const juce::int64 fixedTailFrames =
        options.autoTail ? 0
                         : static_cast<juce::int64>(std::llround(options.tailSeconds * sampleRate));
    const juce::int64 maxTailFrames =
        options.autoTail
            ? static_cast<juce::int64>(std::llround(RenderOptions::maxAutoTailSeconds * sampleRate))
            : fixedTailFrames;
    const juce::int64 quietFramesToStop =
        static_cast<juce::int64>(std::llround(quietSecondsToStop * sampleRate));

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    Progress progress(showProgress, err, sampleRate);
    juce::int64 done = 0;
    juce::int64 quietFrames = 0;

    for (;;)
    {
        const bool inTail = done >= inputFrames;
        const juce::int64 tailDone = done - inputFrames;
        if (inTail)
        {
            if (tailDone >= maxTailFrames)
                break;
            if (options.autoTail && quietFrames >= quietFramesToStop)
                break;
        }
        const juce::int64 limit = inTail ? inputFrames + maxTailFrames : inputFrames;
        const int frames = static_cast<int>(std::min<juce::int64>(blockSize, limit - done));

        const double blockStart = static_cast<double>(done) / sampleRate;
        while (nextTimed < timed.size() && blockStart >= timed[nextTimed].seconds)
            applySetting(processor, timed[nextTimed++].setting, err);

        buffer.setSize(2, frames, false, false, true);
        buffer.clear();
        if (!inTail)
            reader->read(&buffer, 0, frames, done, true, true);

        processor.processBlock(buffer, midi);

        for (int i = 0; i < frames; ++i)
        {
            const bool loud = std::abs(buffer.getSample(0, i)) >= silenceThreshold ||
                              std::abs(buffer.getSample(1, i)) >= silenceThreshold;
            quietFrames = loud ? 0 : quietFrames + 1;
        }

        if (!writer->writeFromAudioSampleBuffer(buffer, 0, frames))
            throw RenderError("cannot write output '" + options.output + "'");
        if (rt60Stream != nullptr)
        {
            char line[64];
            std::snprintf(line, sizeof line, "%.17g\n", processor.rt60Value.load());
            rt60Stream->writeText(line, false, false, nullptr);
        }

        done += frames;
        progress.update(done, options.autoTail ? inputFrames : inputFrames + fixedTailFrames,
                        done > inputFrames);
    }
    progress.finish();

    writer.reset();
    if (rt60Stream != nullptr)
    {
        rt60Stream->flush();
        if (rt60Stream->getStatus().failed())
            throw RenderError("cannot write decay-time file '" + options.rt60Out + "'");
    }

    if (!options.stateOut.empty())
    {
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        auto stateStream = createOutput(options.stateOut, "state");
        if (!stateStream->write(state.getData(), state.getSize()))
            throw RenderError("cannot write state '" + options.stateOut + "'");
    }

    out << "wrote " << options.output << ": " << std::fixed << std::setprecision(2)
        << static_cast<double>(done) / sampleRate << " s of stereo at " << formatNumber(sampleRate)
        << " Hz, " << (options.bits == 32 ? "32-bit float" : std::to_string(options.bits) + "-bit")
        << "\n";
    return 0;
}
} // namespace

int runRenderer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                bool showProgress)
{
    try
    {
        const auto options = RenderOptions::parse(args);
        if (options.help)
        {
            out << RenderOptions::usage();
            return 0;
        }
        // The processor's parameter tree state runs a timer, which needs the message system.
        const juce::ScopedJuceInitialiser_GUI juceSystem;
        if (options.listParams)
        {
            PluginProcessor processor;
            listParameters(processor, out);
            return 0;
        }
        return render(options, out, err, showProgress);
    }
    catch (const RenderError& e)
    {
        err << "lumasil-render: " << e.what() << "\n";
        return 2;
    }
    catch (const std::exception& e)
    {
        err << "lumasil-render: " << e.what() << "\n";
        return 2;
    }
}
