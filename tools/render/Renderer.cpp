/*
 * Turns the command line into renders and then into files. `runRenderer` parses the options,
 * answers --help and --list-params without starting JUCE, and otherwise runs one `RenderJob`.
 * `RenderJob::run` first opens the input and checks everything it can: the state file, the
 * presets, every parameter identifier and every output folder. Only then does it render each
 * group, each on a fresh processor. Measurements pile up in `responses`, and the plot, report and
 * preset table are written from them after the last render. Every expected failure is raised as
 * `RenderError` and ends the run with status 2.
 */
#include "tools/render/Renderer.h"

#include "editor/EditorLabels.h"
#include "engine/maths/Maths.h"
#include "patch/ParameterTable.h"
#include "processor/PluginProcessor.h"
#include "processor/StateBlockValidator.h"
#include "tools/analysis/StereoAnalysis.h"
#include "tools/render/DecayPlot.h"
#include "tools/render/DecayReport.h"
#include "tools/render/FloatWavWriter.h"
#include "tools/render/InputFile.h"
#include "tools/render/PresetChoice.h"
#include "tools/render/PresetTable.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/RenderPass.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>

namespace Maths = PatchEngine::Maths;

namespace
{
using PatchEngine::ParameterTable;
// Only the identifiers are taken here: the read-out's is skipped by `settingsOf`, and the mix's is
// the one the preset list sets to `listedMix`.
const char* const decayReadoutId = ParameterTable::row(ParameterTable::decayReadout).id;
const char* const mixId = ParameterTable::row(ParameterTable::mix).id;
// Presets are measured on the wet signal alone.
constexpr double listedMix = 100.0;

// Uses the stream's default formatting, six significant digits, so 0.1234567 prints as "0.123457"
// and 100.0 as "100".
std::string formatNumber(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// A parameter by its identifier, or else by its name as hosts show it (in any case).
juce::RangedAudioParameter& findParameter(PluginProcessor& processor, const std::string& key)
{
    // The identifier is tried first, so a name is only looked up when no parameter has that exact
    // identifier.
    if (auto* parameter = processor.parameterState.getParameter(juce::String(key)))
        return *parameter;
    // The first row whose host name matches wins, and only if the processor's state holds a
    // parameter with that row's identifier.
    for (const auto& row : ParameterTable::rows)
        if (juce::String(row.host.name).equalsIgnoreCase(juce::String(key)))
            if (auto* parameter = processor.parameterState.getParameter(row.id))
                return *parameter;
    // The error lists every identifier in host order, comma-separated.
    std::string valid;
    for (const auto index : ParameterTable::hostOrder)
        valid += (valid.empty() ? "" : ", ") + std::string(ParameterTable::row(index).id);
    throw RenderError("unknown parameter '" + key + "'; give an identifier (" + valid +
                      ") or a name that --list-params shows");
}

// Clamps to the parameter's range (with a warning) and sets it as a host would.
void applySetting(PluginProcessor& processor, const RenderOptions::Setting& setting,
                  std::ostream& err)
{
    // An unknown key throws here, before anything is clamped or set.
    auto& parameter = findParameter(processor, setting.id);
    const auto& range = parameter.getNormalisableRange();
    double value = setting.value;
    // Example: a range of 0 .. 100 and a value of 120 clamps to 100 and warns "...=120 is outside
    // 0 .. 100; using 100". The warning shows the key as the user typed it, which may be a name.
    const double clamped =
        std::clamp(value, static_cast<double>(range.start), static_cast<double>(range.end));
    if (clamped != value)
    {
        err << "lumasil-render: warning: " << setting.id << "=" << formatNumber(value)
            << " is outside " << formatNumber(range.start) << " .. " << formatNumber(range.end)
            << "; using " << formatNumber(clamped) << "\n";
        value = clamped;
    }
    // The plain value is mapped to 0..1 through the parameter's own range, and listeners are
    // notified as they would be for host automation.
    parameter.setValueNotifyingHost(parameter.convertTo0to1(static_cast<float>(value)));
}

// Read-outs keep their unit with "(read-out)" added, switches show "switch", and unitless
// parameters show "-".
std::string unitOf(const PatchEngine::ParameterDescription& row)
{
    if (row.isReadOut())
        return std::string(PatchEngine::unitSymbol(row.host.unit)) + " (read-out)";
    if (row.isSwitch())
        return "switch";
    const std::string unit = PatchEngine::unitSymbol(row.host.unit);
    return unit.empty() ? "-" : unit;
}

// Columns are fixed widths (12, 25, 14, 22). `setw` pads but never truncates, so a longer entry
// pushes the rest of its row right. Names are quoted so that their spaces show.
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

// Paths are resolved against the working directory. A directory, a missing file and a failed read
// each get their own message.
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
    // The file is already emptied when this returns, even if nothing is written to it later.
    return stream;
}

// A file's folder must exist before anything is rendered, so that a mistyped path costs nothing
// and leaves no other file half made.
void checkWritable(const std::string& path, const char* what)
{
    // An empty path means the option was not given.
    if (path.empty())
        return;
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(path));
    if (file.isDirectory())
        throw RenderError(std::string("cannot write ") + what + " '" + path +
                          "': it is a directory");
    // Only the parent folder's existence is checked, so opening the file can still fail later in
    // `createOutput`.
    if (!file.getParentDirectory().isDirectory())
        throw RenderError(std::string("cannot write ") + what + " '" + path + "': folder '" +
                          file.getParentDirectory().getFullPathName().toStdString() +
                          "' does not exist");
}

// "ir.wav" becomes "ir-2.wav" for the second compared group.
std::string numbered(const std::string& path, std::size_t index, bool comparing)
{
    // Example: "out/ir.wav" with index 1 gives the full path of "out/ir-2.wav". A path that is not
    // numbered is returned as given, which may be relative.
    if (!comparing || path.empty())
        return path;
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(path));
    return file
        .getSiblingFile(file.getFileNameWithoutExtension() + "-" +
                        juce::String(static_cast<int>(index + 1)) + file.getFileExtension())
        .getFullPathName()
        .toStdString();
}

// Gathers every ranged parameter's plain value, its display text with its label, and whether it
// differs from its default.
std::vector<ParameterSetting> settingsOf(PluginProcessor& processor)
{
    std::vector<ParameterSetting> settings;
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        // The read-out is shown beside the measurement, not as a setting.
        if (ranged == nullptr || ranged->paramID == decayReadoutId)
            continue;
        ParameterSetting s;
        s.id = ranged->paramID.toStdString();
        s.name = editorLabel(ranged->paramID, ranged->getName(64)).toStdString();
        const float normalised = ranged->getValue();
        s.value = ranged->convertFrom0to1(normalised);
        s.text = (ranged->getText(normalised, 64) + ranged->getLabel()).trim().toStdString();
        // Compares normalised values exactly, so any move away from the default counts as changed.
        s.changed = normalised != ranged->getDefaultValue();
        settings.push_back(s);
    }
    return settings;
}

std::unique_ptr<juce::AudioFormatWriter> createWavWriter(const std::string& path, double sampleRate,
                                                         int bits)
{
    // The file is opened and truncated before a writer exists for it.
    auto stream = createOutput(path, "output");
    std::unique_ptr<juce::AudioFormatWriter> writer;
    // 32 bits takes the float writer. Any other depth is left to JUCE's WAV format, and a null
    // writer from it becomes the error below.
    if (bits == 32)
        writer = std::make_unique<FloatWavWriter>(stream.get(), sampleRate, 2);
    else
        writer.reset(
            juce::WavAudioFormat().createWriterFor(stream.get(), sampleRate, 2, bits, {}, 0));
    if (writer == nullptr)
        throw RenderError("cannot write output '" + path + "'");
    // The stream is released only once a writer exists to take it over.
    stream.release(); // the writer owns it now
    return writer;
}

// The status is checked again after the flush, so a failure while writing out buffered bytes is
// still reported.
void writeText(const std::string& path, const char* what, const std::string& text)
{
    auto stream = createOutput(path, what);
    if (!stream->write(text.data(), text.size()))
        throw RenderError(std::string("cannot write ") + what + " '" + path + "'");
    stream->flush();
    if (stream->getStatus().failed())
        throw RenderError(std::string("cannot write ") + what + " '" + path + "'");
}

// Each line is prefixed with the group's label in brackets when there is one. A silent response
// gives one line, and unusable bands show "n/a".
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
    out << prefix << "stereo: IACC early " << formatCoefficient(response.stereo.iaccEarly)
        << ", late " << formatCoefficient(response.stereo.iaccLate) << "; mono sum "
        << formatMonoChange(response.stereo.monoChangeDb) << " against stereo\n";
}

// One run of the command: the checks that come before anything is rendered, one render per
// compared group (or the one render), then the files that follow from them.
class RenderJob
{
public:
    // Listing presets counts as comparing too, so its WAVs are numbered and --state-out and
    // --rt60-out are refused for it. `commonSettings` is a copy so that `planGroups` can add the
    // mix to it.
    RenderJob(const RenderOptions& renderOptions, std::ostream& outStream, std::ostream& errStream,
              bool progress)
        : options(renderOptions), out(outStream), err(errStream), showProgress(progress),
          comparing(!options.compare.empty() || options.listPresets),
          outputPath(options.impulse ? options.impulseOut : options.output),
          commonSettings(options.settings)
    {
    }

    void run()
    {
        // Opened first because the sample rate and channel count it sets are needed by
        // `planRender` and `makeProcessor`.
        openSource();
        if (comparing && (!options.stateOut.empty() || !options.decayReadoutOut.empty()))
            throw RenderError("--state-out and --rt60-out follow one render; leave them out of "
                              "--compare");
        // Every step up to `planRender` only reads and checks, so a bad option stops the run
        // before any output file is created or truncated.
        loadState();
        planGroups();
        checkIdentifiers();
        checkOutputs();
        const RenderPlan plan = planRender();
        // Holds the last render's processor, which is the one `writeState` saves.
        std::unique_ptr<PluginProcessor> last;
        for (std::size_t r = 0; r < groups.size(); ++r)
            last = renderGroup(r, plan);
        // These writers come after every render because the plot, report and table each use all of
        // `responses`.
        writeState(*last);
        writePlot();
        writeReport();
        writePresetList();
    }

private:
    // What one render starts from: a preset or none, then the group's settings over the common
    // ones.
    struct Group
    {
        // Each group's label, preset and settings are what `makeProcessor` builds its render from.
        std::string label; // as the measurement is labelled; empty for a single render
        const ChosenPreset* preset = nullptr;
        // Null when there are no group settings: for the single render and for each listed preset.
        const std::vector<RenderOptions::Setting>* settings = nullptr;
    };

    // Every preset named is found before anything is rendered.
    void planGroups()
    {
        // Every preset becomes a group labelled with its name. User presets that cannot be read
        // give a warning rather than an error.
        if (options.listPresets)
        {
            std::vector<UserPresets::Skipped> skipped;
            presets = PresetChoice::all(skipped);
            for (const auto& file : skipped)
                err << "lumasil-render: warning: user preset " << file.file
                    << " skipped: " << file.reason << "\n";
            for (const auto& chosen : presets)
                groups.push_back({chosen.preset.name, &chosen, nullptr});
            // Only the mix's exact identifier is matched here.
            const bool mixGiven =
                std::any_of(commonSettings.begin(), commonSettings.end(),
                            [](const RenderOptions::Setting& s) { return s.id == mixId; });
            if (!mixGiven)
                commonSettings.push_back({mixId, listedMix});
            return;
        }
        // The presets live in `presets`, which is not resized once groups point into it.
        presets.reserve(1 + options.compare.size());
        // The --preset choice, which each compared group uses unless it names its own.
        const ChosenPreset* common = nullptr;
        if (!options.preset.empty())
        {
            presets.push_back(PresetChoice::find(options.preset));
            common = &presets.back();
        }
        if (!comparing)
        {
            // A single render has an empty label, so its printed measurement carries no prefix.
            groups.push_back({{}, common, nullptr});
            return;
        }
        for (const auto& group : options.compare)
        {
            // A group's own preset replaces the common one rather than adding to it.
            const ChosenPreset* preset = common;
            if (!group.preset.empty())
            {
                presets.push_back(PresetChoice::find(group.preset));
                preset = &presets.back();
            }
            groups.push_back({group.text, preset, &group.settings});
        }
    }

    void openSource()
    {
        // An impulse response has no reader, so it takes --rate (48000 by default) and two
        // channels.
        if (!options.impulse)
            reader = openInput(options.input, err);
        sampleRate = reader ? reader->sampleRate : options.impulseRate;
        inputChannels = reader ? static_cast<int>(reader->numChannels) : 2;
    }

    void loadState()
    {
        if (options.stateIn.empty())
            return;
        stateIn = readWholeFile(options.stateIn, "state");
        // The block is checked once here, and the same bytes are loaded into every render's
        // processor.
        if (!StateBlockValidator::treeLength(stateIn.getData(), stateIn.getSize()))
            throw RenderError("'" + options.stateIn + "' is not a Lumasil state block");
    }

    // Every identifier is checked before anything is rendered or written.
    void checkIdentifiers() const
    {
        // A throwaway processor used only for lookups. `findParameter` throws on the first unknown
        // key it meets.
        PluginProcessor probe;
        for (const auto& timed : options.timedSettings)
            findParameter(probe, timed.setting.id);
        // This includes the mix setting that the preset list adds.
        for (const auto& setting : commonSettings)
            findParameter(probe, setting.id);
        for (const auto& group : options.compare)
            for (const auto& setting : group.settings)
                findParameter(probe, setting.id);
    }

    void checkOutputs() const
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        // Compares the resolved files rather than the text, so two spellings of the same path
        // still clash.
        if (!options.impulse && cwd.getChildFile(options.output) == cwd.getChildFile(options.input))
            throw RenderError("the output '" + options.output + "' would overwrite the input");
        // The unnumbered path is checked, and the numbered siblings share its folder.
        checkWritable(outputPath, "output");
        checkWritable(options.decayReadoutOut, "decay-time file");
        checkWritable(options.stateOut, "state");
        checkWritable(options.plot, "plot");
        checkWritable(options.report, "report");
        checkWritable(options.table, "table");
    }

    // For example, with a file at 48000 Hz and --tail 2, the tail is capped at 96000 frames. With
    // an automatic tail the cap is `maxAutoTailSeconds` instead.
    RenderPlan planRender() const
    {
        RenderPlan plan;
        plan.reader = reader.get();
        if (reader)
        {
            // A negative length is treated as an empty input.
            plan.inputFrames = std::max<juce::int64>(0, reader->lengthInSamples);
            plan.autoEnd = options.autoTail;
            plan.maxTailFrames = static_cast<juce::int64>(Maths::llround(
                (options.autoTail ? RenderOptions::maxAutoTailSeconds : options.tailSeconds) *
                sampleRate));
            return plan;
        }
        // The impulse is the first frame; the rest of the response is its tail.
        plan.inputFrames = 1;
        plan.autoEnd = options.autoLength;
        const double seconds =
            options.autoLength ? RenderOptions::maxAutoTailSeconds : options.impulseSeconds;
        // For example, --seconds 2 at 48000 Hz gives 96000 - 1 = 95999 tail frames, so the impulse
        // frame and its tail total 96000. Zero seconds clamps to no tail at all.
        plan.maxTailFrames =
            std::max<juce::int64>(0, Maths::llround(seconds * sampleRate) - plan.inputFrames);
        return plan;
    }

    std::unique_ptr<PluginProcessor> makeProcessor(const Group& group,
                                                   std::ostream& commonWarnings) const
    {
        auto processor = std::make_unique<PluginProcessor>();
        // A mono file feeds a mono-in, stereo-out layout, while the output stays stereo.
        if (inputChannels == 1)
            processor->setBusesLayout(
                {{juce::AudioChannelSet::mono()}, {juce::AudioChannelSet::stereo()}});
        // The order sets the precedence: the state first, then the preset, then --set, then the
        // group's own settings, each overriding the one before.
        if (stateIn.getSize() > 0)
            processor->setStateInformation(stateIn.getData(), static_cast<int>(stateIn.getSize()));
        // Loaded as the plug-in loads it: the sound set, the levels left alone.
        if (group.preset != nullptr)
            processor->currentPreset.load(group.preset->preset, group.preset->program,
                                          juce::String(group.preset->file));
        for (const auto& setting : commonSettings)
            applySetting(*processor, setting, commonWarnings);
        if (group.settings != nullptr)
            for (const auto& setting : *group.settings)
                applySetting(*processor, setting, err);
        // Seeded after every setting. The colour stages take seed and seed + 1, while the
        // noise-floor twin in `renderThrough` uses seed + 2 and + 3.
        if (options.seed)
            processor->seedColorStages(*options.seed, *options.seed + 1);
        return processor;
    }

    // Renders the r-th compared group (or the one render) into its files, and measures it when a
    // plot or report is wanted. Returns the processor as the render left it.
    std::unique_ptr<PluginProcessor> renderGroup(std::size_t r, const RenderPlan& plan)
    {
        // The common settings' warnings are given once, with the first render.
        std::ostringstream repeatedWarnings;
        const auto& group = groups[r];
        // From the second render on, warnings for the common settings go to a stream that is
        // thrown away; group warnings always reach `err`.
        auto processor = makeProcessor(group, r == 0 ? err : repeatedWarnings);
        const std::string name = numbered(outputPath, r, comparing);
        std::unique_ptr<juce::AudioFormatWriter> writer;
        // An empty name means no WAV at all, as with --impulse given without a path.
        if (!name.empty())
            writer = createWavWriter(name, sampleRate, options.bits);
        std::unique_ptr<juce::FileOutputStream> decayReadoutStream;
        // Truncated afresh for each render. Comparing is refused with this option, so there is
        // only one render to write here.
        if (!options.decayReadoutOut.empty())
            decayReadoutStream = createOutput(options.decayReadoutOut, "decay-time file");

        // The copy is kept only when a plot, report or preset table will measure it.
        BlockOutputs outputs(writer.get(), name, decayReadoutStream.get(),
                             options.analyses() || options.listPresets);
        Progress progress(showProgress, err, sampleRate,
                          (options.impulse ? "impulse response" : "rendering") +
                              (options.listPresets ? ": " + group.label : std::string()));
        // Settings timed with --at go through the same clamping and warnings as --set.
        const auto run = renderThrough(
            *processor, options, plan, sampleRate, outputs,
            [&](const RenderOptions::Setting& setting) { applySetting(*processor, setting, err); },
            progress);
        // Releasing the writer finishes and closes the WAV before the line below reports it.
        writer.reset();
        if (decayReadoutStream != nullptr)
        {
            decayReadoutStream->flush();
            if (decayReadoutStream->getStatus().failed())
                throw RenderError("cannot write decay-time file '" + options.decayReadoutOut + "'");
        }
        // Example: 96000 frames at 48000 Hz prints "2.00 s". `std::fixed` then stays set on `out`.
        if (!name.empty())
            out << "wrote " << name << ": " << std::fixed << std::setprecision(2)
                << static_cast<double>(run.frames) / sampleRate << " s of stereo at "
                << formatNumber(sampleRate) << " Hz, "
                << (options.bits == 32 ? "32-bit float" : std::to_string(options.bits) + "-bit")
                << "\n";
        // The captured copy is moved out, and `outputs` is not used after this.
        if (options.analyses() || options.listPresets)
            measure(group.label, std::move(outputs.captured), run.readout, *processor);
        return processor;
    }

    void measure(const std::string& label, std::vector<std::vector<double>> channels,
                 double readout, PluginProcessor& processor)
    {
        MeasuredResponse response;
        response.label = label;
        response.sampleRate = sampleRate;
        response.channels = std::move(channels);
        // The stereo measures need a non-silent response, because they start from the onset the
        // decay analysis found.
        response.analysis = DecayAnalysis::analyse(response.channels, sampleRate, options.bands);
        if (!response.analysis.silent)
            response.stereo = StereoAnalysis::measure(response.channels[0], response.channels[1],
                                                      sampleRate, response.analysis.onset);
        response.readout = readout;
        // Read after the render, so settings timed with --at appear at their final values.
        response.settings = settingsOf(processor);
        // The preset list prints its own table at the end instead of one block per preset.
        if (!options.listPresets)
            printMeasurement(response, out);
        responses.push_back(std::move(response));
    }

    void writeState(PluginProcessor& processor) const
    {
        if (options.stateOut.empty())
            return;
        juce::MemoryBlock state;
        // Saves the processor as the render left it, timed settings included.
        processor.getStateInformation(state);
        auto stream = createOutput(options.stateOut, "state");
        if (!stream->write(state.getData(), state.getSize()))
            throw RenderError("cannot write state '" + options.stateOut + "'");
    }

    void writePlot() const
    {
        if (options.plot.empty())
            return;
        const auto image = DecayPlot::draw(responses);
        auto stream = createOutput(options.plot, "plot");
        juce::PNGImageFormat png;
        if (!png.writeImageToStream(image, *stream))
            throw RenderError("cannot write plot '" + options.plot + "'");
        out << "wrote " << options.plot << "\n";
    }

    void writePresetList() const
    {
        if (!options.listPresets)
            return;
        // The listing is always printed; the Markdown file is written only when --table names one.
        out << PresetTable::listing(presets, responses);
        if (options.table.empty())
            return;
        writeText(options.table, "table", PresetTable::markdown(presets, responses));
        out << "wrote " << options.table << "\n";
    }

    void writeReport() const
    {
        if (options.report.empty())
            return;
        // The report names its source as "impulse" or as the input's path.
        writeText(options.report, "report",
                  decayReportJson(responses, options.impulse ? "impulse" : options.input));
        out << "wrote " << options.report << "\n";
    }

    const RenderOptions& options;
    std::ostream& out;
    std::ostream& err;
    const bool showProgress;
    const bool comparing;
    const std::string outputPath; // the WAV written, numbered per group when comparing
    std::unique_ptr<juce::AudioFormatReader> reader; // null for an impulse response
    double sampleRate = 0.0;
    int inputChannels = 2;
    juce::MemoryBlock stateIn;
    // The settings every render takes: --set's, and for the preset list a mix of 100 %.
    std::vector<RenderOptions::Setting> commonSettings;
    std::vector<ChosenPreset> presets;
    std::vector<Group> groups;
    // Filled in render order by `measure`, then read by the plot, report and preset table.
    std::vector<MeasuredResponse> responses;
};
} // namespace

// Returns 0 for help, the parameter list or a finished run, and 2 for any error. Both kinds of
// error print the same one-line message.
int runRenderer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                bool showProgress)
{
    try
    {
        const auto options = RenderOptions::parse(args);
        // Help is checked first, so it wins over --list-params when both are given.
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
        // A temporary job: its reader, processors and streams are all released when `run` returns
        // or throws.
        RenderJob(options, out, err, showProgress).run();
        return 0;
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
