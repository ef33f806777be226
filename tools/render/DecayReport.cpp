/*
 * Builds the decay report as a tree of juce::DynamicObject nodes and prints it as JSON:
 * decayReportJson makes the root with the source and a sample rate, and responseObject adds for
 * each response its length, read-out, bands, stereo figures and settings. Missing figures become
 * JSON null through numberOrNull. The tree is printed once at the end, followed by a newline.
 */
#include "tools/render/DecayReport.h"

#include <juce_core/juce_core.h>

namespace
{
juce::var numberOrNull(const std::optional<double>& value)
{
    // An empty optional gives a void var, which JUCE's JSON writer prints as null.
    return value ? juce::var(*value) : juce::var();
}

juce::var stereoObject(const StereoAnalysis::Figures& figures)
{
    // The var made from this object holds a reference count on it and frees it when the last var
    // goes.
    auto* object = new juce::DynamicObject();
    object->setProperty("iacc_early", numberOrNull(figures.iaccEarly));
    object->setProperty("iacc_late", numberOrNull(figures.iaccLate));
    object->setProperty("mono_change_db", numberOrNull(figures.monoChangeDb));
    return juce::var(object);
}

juce::var bandObject(const DecayAnalysis::BandResult& band)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("band", juce::String(band.name));
    object->setProperty("centre_hz", band.centreHz);
    object->setProperty("usable", band.usable);
    object->setProperty("t20_s", numberOrNull(band.t20));
    object->setProperty("t30_s", numberOrNull(band.t30));
    object->setProperty("edt_s", numberOrNull(band.edt));
    // A band that is not usable reports its level as null rather than a number.
    object->setProperty("level_db", band.usable ? juce::var(band.levelDb) : juce::var());
    return juce::var(object);
}

juce::var responseObject(const MeasuredResponse& response)
{
    auto* object = new juce::DynamicObject();
    if (!response.label.empty())
        object->setProperty("group", juce::String(response.label));
    // The length is the first channel's frames over the rate, e.g. 96000 frames at 48000 Hz give
    // 2.0 s; with no channels or a rate of zero or less it is 0 instead of a division by zero.
    object->setProperty("seconds", response.channels.empty() || response.sampleRate <= 0.0
                                       ? 0.0
                                       : static_cast<double>(response.channels.front().size()) /
                                             response.sampleRate);
    object->setProperty("rt60_param_s", response.readout);
    object->setProperty("rt60_param_text", juce::String(formatReadout(response.readout)));
    if (response.analysis.silent)
        object->setProperty("note", "nothing to measure: the response is silent");
    juce::Array<juce::var> bands;
    for (const auto& band : response.analysis.bands)
        bands.add(bandObject(band));
    object->setProperty("bands", bands);
    object->setProperty("stereo", stereoObject(response.stereo));
    juce::Array<juce::var> settings;
    for (const auto& s : response.settings)
    {
        auto* setting = new juce::DynamicObject();
        setting->setProperty("id", juce::String(s.id));
        setting->setProperty("name", juce::String(s.name));
        setting->setProperty("value", s.value);
        setting->setProperty("text", juce::String(s.text));
        settings.add(juce::var(setting));
    }
    object->setProperty("settings", settings);
    return juce::var(object);
}
} // namespace

std::string decayReportJson(const std::vector<MeasuredResponse>& responses,
                            const std::string& source)
{
    auto* root = new juce::DynamicObject();
    root->setProperty("source", juce::String(source));
    // Only the first response's rate is reported; an empty list gives 0.
    root->setProperty("sample_rate", responses.empty() ? 0.0 : responses.front().sampleRate);
    juce::Array<juce::var> list;
    for (const auto& response : responses)
        list.add(responseObject(response));
    root->setProperty("responses", list);
    return juce::JSON::toString(juce::var(root)).toStdString() + "\n";
}
