#include "tools/render/Renderer.h"

#include "editor/EditorLabels.h"
#include "patch/ParameterTable.h"
#include "processor/PluginProcessor.h"
#include "processor/StateBlockValidator.h"
#include "tools/render/DecayPlot.h"
#include "tools/render/DecayReport.h"
#include "tools/render/FloatWavWriter.h"
#include "tools/render/RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>

namespace
{
// Output below -96 dBFS counts as silence for the automatic tail.
const float silenceThreshold = std::pow(10.0f, -96.0f / 20.0f);
// An automatic impulse response ends 70 dB below its peak: enough below the -35 dB that T30
// needs for the curve's end not to bend the fit.
const float impulseEndLevel = std::pow(10.0f, -70.0f / 20.0f);
constexpr double quietSecondsToStop = 0.5;
// With lowcut on, output within 6 dB of the colour stages' own noise peak counts as decayed.
constexpr float noiseFloorMargin = 2.0f;
// Silence rendered, and dropped, before the impulse.
constexpr double impulsePreRollSeconds = 1.0;
// An impulse response that is still silent after this long has nothing coming.
constexpr double silentResponseSeconds = 2.0;
using PatchEngine::ParameterTable;
const char* const rt60Id = ParameterTable::row(ParameterTable::decayReadout).id;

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

std::string unitOf(const PatchEngine::ParameterDescription& row)
{
    if (row.isReadOut())
        return std::string(PatchEngine::unitSymbol(row.host.unit)) + " (read-out)";
    if (row.isSwitch())
        return "switch";
    const std::string unit = PatchEngine::unitSymbol(row.host.unit);
    return unit.empty() ? "-" : unit;
}

void listParameters(std::ostream& out)
{
    out << std::left << std::setw(12) << "id" << std::setw(25) << "name" << std::setw(14) << "unit"
        << std::setw(22) << "range"
        << "default\n";
    for (const auto index : ParameterTable::hostOrder)
    {
        const auto& row = ParameterTable::row(index);
        const std::string rangeText = row.isSwitch()
                                          ? "0 (off) or 1 (on)"
                                          : formatNumber(row.min) + " .. " + formatNumber(row.max);
        out << std::left << std::setw(12) << row.id << std::setw(25)
            << ("\"" + std::string(row.host.name) + "\"") << std::setw(14) << unitOf(row)
            << std::setw(22) << rangeText << formatNumber(row.host.defaultValue) << "\n";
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
    Progress(bool enabled, std::ostream& stream, double rate, std::string label)
        : show(enabled), err(stream), sampleRate(rate), what(std::move(label)), start(Clock::now())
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
        err << "\r" << what << ": ";
        if (inTail && framesPlanned <= 0)
            err << std::fixed << std::setprecision(1)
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
        shown = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    bool show;
    std::ostream& err;
    double sampleRate;
    std::string what;
    Clock::time_point start;
    double lastShown = 0.0;
    bool shown = false;
};

// A file's folder must exist before anything is rendered, so that a mistyped path costs nothing
// and leaves no other file half made.
void checkWritable(const std::string& path, const char* what)
{
    if (path.empty())
        return;
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(path));
    if (file.isDirectory())
        throw RenderError(std::string("cannot write ") + what + " '" + path +
                          "': it is a directory");
    if (!file.getParentDirectory().isDirectory())
        throw RenderError(std::string("cannot write ") + what + " '" + path + "': folder '" +
                          file.getParentDirectory().getFullPathName().toStdString() +
                          "' does not exist");
}

// "ir.wav" becomes "ir-2.wav" for the second compared group.
std::string numbered(const std::string& path, std::size_t index, bool comparing)
{
    if (!comparing || path.empty())
        return path;
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(path));
    return file
        .getSiblingFile(file.getFileNameWithoutExtension() + "-" +
                        juce::String(static_cast<int>(index + 1)) + file.getFileExtension())
        .getFullPathName()
        .toStdString();
}

std::vector<ParameterSetting> settingsOf(PluginProcessor& processor)
{
    std::vector<ParameterSetting> settings;
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        // The read-out is shown beside the measurement, not as a setting.
        if (ranged == nullptr || ranged->paramID == rt60Id)
            continue;
        ParameterSetting s;
        s.id = ranged->paramID.toStdString();
        s.name = editorLabel(ranged->paramID, ranged->getName(64)).toStdString();
        const float normalised = ranged->getValue();
        s.value = ranged->convertFrom0to1(normalised);
        s.text = (ranged->getText(normalised, 64) + ranged->getLabel()).trim().toStdString();
        s.changed = normalised != ranged->getDefaultValue();
        settings.push_back(s);
    }
    return settings;
}

// What the colour stages' noise alone sounds like at the output: a twin of the processor with the
// same state, fed silence. Its running peak is the floor a decaying render sinks into, rather than
// digital silence, while lowcut is on.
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

    // Runs the twin for the same frames as the render; returns the floor's peak so far.
    float advance(int frames)
    {
        buffer.setSize(2, frames, false, false, true);
        buffer.clear();
        twin.processBlock(buffer, midi);
        peak = std::max(peak, buffer.getMagnitude(0, frames));
        return peak;
    }

private:
    PluginProcessor twin;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    float peak = 0.0f;
};

struct RenderPlan
{
    juce::AudioFormatReader* reader = nullptr; // null: a unit impulse
    juce::int64 inputFrames = 0;
    bool autoEnd = true;
    juce::int64 maxTailFrames = 0;
    // The automatic end: the output stays below this for half a second. Relative to the peak so
    // far (an impulse response) or an absolute level (a file's tail).
    bool relativeToPeak = false;
    float endLevel = 0.0f;
};

struct RenderRun
{
    juce::int64 frames = 0;
    double readout = 0.0;
    std::vector<std::vector<double>> captured;
};

RenderRun renderThrough(PluginProcessor& processor, const RenderOptions& options,
                        const RenderPlan& plan, double sampleRate, juce::AudioFormatWriter* writer,
                        const std::string& outputName, juce::FileOutputStream* rt60Stream,
                        bool capture, Progress& progress, std::ostream& err)
{
    const int blockSize = options.blockSize;
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);

    std::vector<RenderOptions::TimedSetting> timed = options.timedSettings;
    std::stable_sort(timed.begin(), timed.end(),
                     [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    std::size_t nextTimed = 0;

    const juce::int64 quietFramesToStop =
        static_cast<juce::int64>(std::llround(quietSecondsToStop * sampleRate));
    const juce::int64 silentStartFrames =
        static_cast<juce::int64>(std::llround(silentResponseSeconds * sampleRate));

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    if (plan.reader == nullptr)
    {
        // The patch glides from its own start values to the settings (the tank's size over about
        // half a second): the impulse goes in once they have arrived, as in a running host.
        const auto preRoll =
            static_cast<juce::int64>(std::llround(impulsePreRollSeconds * sampleRate));
        for (juce::int64 done = 0; done < preRoll; done += blockSize)
        {
            const int frames = static_cast<int>(std::min<juce::int64>(blockSize, preRoll - done));
            buffer.setSize(2, frames, false, false, true);
            buffer.clear();
            processor.processBlock(buffer, midi);
        }
    }
    RenderRun run;
    run.captured.resize(capture ? 2 : 0);
    std::unique_ptr<NoiseFloor> noiseFloor;
    juce::int64 done = 0;
    juce::int64 quietFrames = 0;
    float peak = 0.0f;
    float noisePeak = 0.0f;

    for (;;)
    {
        const bool inTail = done >= plan.inputFrames;
        const juce::int64 tailDone = done - plan.inputFrames;
        if (inTail)
        {
            if (tailDone >= plan.maxTailFrames)
                break;
            if (plan.autoEnd && quietFrames >= quietFramesToStop)
                break;
            if (plan.autoEnd && noiseFloor == nullptr && processor.isColorEnabled())
                noiseFloor =
                    std::make_unique<NoiseFloor>(processor, sampleRate, blockSize, options.seed);
        }
        const juce::int64 limit = inTail ? plan.inputFrames + plan.maxTailFrames : plan.inputFrames;
        const int frames = static_cast<int>(std::min<juce::int64>(blockSize, limit - done));

        const double blockStart = static_cast<double>(done) / sampleRate;
        while (nextTimed < timed.size() && blockStart >= timed[nextTimed].seconds)
            applySetting(processor, timed[nextTimed++].setting, err);

        buffer.setSize(2, frames, false, false, true);
        buffer.clear();
        if (!inTail)
        {
            if (plan.reader != nullptr)
                plan.reader->read(&buffer, 0, frames, done, true, true);
            else if (done == 0)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample(ch, 0, 1.0f);
        }

        processor.processBlock(buffer, midi);
        if (noiseFloor != nullptr)
            noisePeak = noiseFloor->advance(frames);

        for (int i = 0; i < frames; ++i)
        {
            const float level =
                std::max(std::abs(buffer.getSample(0, i)), std::abs(buffer.getSample(1, i)));
            peak = std::max(peak, level);
            const float floorLevel = plan.relativeToPeak ? peak * plan.endLevel : plan.endLevel;
            const float threshold = std::max(floorLevel, noiseFloorMargin * noisePeak);
            // An impulse response may start silent (pre-delay, no dry signal): that is not its end.
            const bool waiting =
                plan.relativeToPeak && peak == 0.0f && done + i < silentStartFrames;
            quietFrames = (level >= threshold || waiting) ? 0 : quietFrames + 1;
        }

        if (writer != nullptr && !writer->writeFromAudioSampleBuffer(buffer, 0, frames))
            throw RenderError("cannot write output '" + outputName + "'");
        if (capture)
            for (int ch = 0; ch < 2; ++ch)
                run.captured[static_cast<std::size_t>(ch)].insert(
                    run.captured[static_cast<std::size_t>(ch)].end(), buffer.getReadPointer(ch),
                    buffer.getReadPointer(ch) + frames);
        if (rt60Stream != nullptr)
        {
            char line[64];
            std::snprintf(line, sizeof line, "%.17g\n", processor.rt60Value.load());
            rt60Stream->writeText(line, false, false, nullptr);
        }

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
    run.frames = done;
    run.readout = processor.rt60Value.load();
    return run;
}

std::unique_ptr<juce::AudioFormatWriter> createWavWriter(const std::string& path, double sampleRate,
                                                         int bits)
{
    auto stream = createOutput(path, "output");
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (bits == 32)
        writer = std::make_unique<FloatWavWriter>(stream.get(), sampleRate, 2);
    else
        writer.reset(
            juce::WavAudioFormat().createWriterFor(stream.get(), sampleRate, 2, bits, {}, 0));
    if (writer == nullptr)
        throw RenderError("cannot write output '" + path + "'");
    stream.release(); // the writer owns it now
    return writer;
}

void writeText(const std::string& path, const char* what, const std::string& text)
{
    auto stream = createOutput(path, what);
    if (!stream->write(text.data(), text.size()))
        throw RenderError(std::string("cannot write ") + what + " '" + path + "'");
    stream->flush();
    if (stream->getStatus().failed())
        throw RenderError(std::string("cannot write ") + what + " '" + path + "'");
}

void printMeasurement(const MeasuredResponse& response, std::ostream& out)
{
    const std::string prefix = response.label.empty() ? "" : "[" + response.label + "] ";
    if (response.analysis.silent)
    {
        out << prefix << "nothing to measure: the response is silent\n";
        return;
    }
    out << prefix << "T30 by band:";
    for (const auto& band : response.analysis.bands)
        out << "  " << band.name << " "
            << (band.usable ? DecayAnalysis::formatSeconds(band.t30) : std::string("n/a"));
    out << "\n" << prefix << "read-out: " << formatReadout(response.readout) << "\n";
}

int render(const RenderOptions& options, std::ostream& out, std::ostream& err, bool showProgress)
{
    // WAV and AIFF only, whichever other formats the framework happens to be built with.
    juce::AudioFormatManager formats;
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (!options.impulse)
        reader = openInput(formats, options.input);
    const double sampleRate = reader ? reader->sampleRate : options.impulseRate;
    const int inputChannels = reader ? static_cast<int>(reader->numChannels) : 2;
    const bool comparing = !options.compare.empty();
    if (comparing && (!options.stateOut.empty() || !options.rt60Out.empty()))
        throw RenderError("--state-out and --rt60-out follow one render; leave them out of "
                          "--compare");

    juce::MemoryBlock stateIn;
    if (!options.stateIn.empty())
    {
        stateIn = readWholeFile(options.stateIn, "state");
        if (!StateBlockValidator::treeLength(stateIn.getData(), stateIn.getSize()))
            throw RenderError("'" + options.stateIn + "' is not a Lumasil state block");
    }

    const auto makeProcessor =
        [&](const std::vector<RenderOptions::Setting>* group, std::ostream& commonWarnings)
    {
        auto processor = std::make_unique<PluginProcessor>();
        if (inputChannels == 1)
            processor->setBusesLayout(
                {{juce::AudioChannelSet::mono()}, {juce::AudioChannelSet::stereo()}});
        if (stateIn.getSize() > 0)
            processor->setStateInformation(stateIn.getData(), static_cast<int>(stateIn.getSize()));
        for (const auto& setting : options.settings)
            applySetting(*processor, setting, commonWarnings);
        if (group != nullptr)
            for (const auto& setting : *group)
                applySetting(*processor, setting, err);
        if (options.seed)
            processor->seedColorStages(*options.seed, *options.seed + 1);
        return processor;
    };

    // Every identifier is checked before anything is rendered or written.
    {
        PluginProcessor probe;
        for (const auto& timed : options.timedSettings)
            findParameter(probe, timed.setting.id);
        for (const auto& setting : options.settings)
            findParameter(probe, setting.id);
        for (const auto& group : options.compare)
            for (const auto& setting : group.settings)
                findParameter(probe, setting.id);
    }

    const std::string output = options.impulse ? options.impulseOut : options.output;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (!options.impulse && cwd.getChildFile(options.output) == cwd.getChildFile(options.input))
        throw RenderError("the output '" + options.output + "' would overwrite the input");
    checkWritable(output, "output");
    checkWritable(options.rt60Out, "decay-time file");
    checkWritable(options.stateOut, "state");
    checkWritable(options.plot, "plot");
    checkWritable(options.report, "report");

    RenderPlan plan;
    plan.reader = reader.get();
    if (reader)
    {
        plan.inputFrames = std::max<juce::int64>(0, reader->lengthInSamples);
        plan.autoEnd = options.autoTail;
        plan.maxTailFrames = static_cast<juce::int64>(std::llround(
            (options.autoTail ? RenderOptions::maxAutoTailSeconds : options.tailSeconds) *
            sampleRate));
        plan.endLevel = silenceThreshold;
    }
    else
    {
        // The impulse is the first frame; the rest of the response is its tail.
        plan.inputFrames = 1;
        plan.autoEnd = options.autoLength;
        const double seconds =
            options.autoLength ? RenderOptions::maxAutoTailSeconds : options.impulseSeconds;
        plan.maxTailFrames =
            std::max<juce::int64>(0, std::llround(seconds * sampleRate) - plan.inputFrames);
        plan.relativeToPeak = true;
        plan.endLevel = impulseEndLevel;
    }

    const std::size_t renders = comparing ? options.compare.size() : 1;
    std::vector<MeasuredResponse> responses;
    std::unique_ptr<PluginProcessor> last;
    for (std::size_t r = 0; r < renders; ++r)
    {
        // The common settings' warnings are given once, with the first render.
        std::ostringstream repeatedWarnings;
        auto processor = makeProcessor(comparing ? &options.compare[r].settings : nullptr,
                                       r == 0 ? err : repeatedWarnings);
        std::unique_ptr<juce::AudioFormatWriter> writer;
        const std::string name = numbered(output, r, comparing);
        if (!name.empty())
            writer = createWavWriter(name, sampleRate, options.bits);
        std::unique_ptr<juce::FileOutputStream> rt60Stream;
        if (!options.rt60Out.empty())
            rt60Stream = createOutput(options.rt60Out, "decay-time file");

        Progress progress(showProgress, err, sampleRate,
                          options.impulse ? "impulse response" : "rendering");
        auto run = renderThrough(*processor, options, plan, sampleRate, writer.get(), name,
                                 rt60Stream.get(), options.analyses(), progress, err);
        writer.reset();
        if (rt60Stream != nullptr)
        {
            rt60Stream->flush();
            if (rt60Stream->getStatus().failed())
                throw RenderError("cannot write decay-time file '" + options.rt60Out + "'");
        }
        if (!name.empty())
            out << "wrote " << name << ": " << std::fixed << std::setprecision(2)
                << static_cast<double>(run.frames) / sampleRate << " s of stereo at "
                << formatNumber(sampleRate) << " Hz, "
                << (options.bits == 32 ? "32-bit float" : std::to_string(options.bits) + "-bit")
                << "\n";
        if (options.analyses())
        {
            MeasuredResponse response;
            response.label = comparing ? options.compare[r].text : std::string();
            response.sampleRate = sampleRate;
            response.channels = std::move(run.captured);
            response.analysis =
                DecayAnalysis::analyse(response.channels, sampleRate, options.bands);
            response.readout = run.readout;
            response.settings = settingsOf(*processor);
            printMeasurement(response, out);
            responses.push_back(std::move(response));
        }
        last = std::move(processor);
    }

    if (!options.stateOut.empty())
    {
        juce::MemoryBlock state;
        last->getStateInformation(state);
        auto stateStream = createOutput(options.stateOut, "state");
        if (!stateStream->write(state.getData(), state.getSize()))
            throw RenderError("cannot write state '" + options.stateOut + "'");
    }
    if (!options.plot.empty())
    {
        const auto image = DecayPlot::draw(responses);
        auto stream = createOutput(options.plot, "plot");
        juce::PNGImageFormat png;
        if (!png.writeImageToStream(image, *stream))
            throw RenderError("cannot write plot '" + options.plot + "'");
        out << "wrote " << options.plot << "\n";
    }
    if (!options.report.empty())
    {
        writeText(options.report, "report",
                  decayReportJson(responses, options.impulse ? "impulse" : options.input));
        out << "wrote " << options.report << "\n";
    }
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
            out << RenderOptions::helpText();
            return 0;
        }
        if (options.listParams)
        {
            listParameters(out);
            return 0;
        }
        // The processor's parameter tree state runs a timer, which needs the message system.
        const juce::ScopedJuceInitialiser_GUI juceSystem;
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
