#pragma once

#include "tools/analysis/DecayAnalysis.h"
#include "tools/analysis/StereoAnalysis.h"

#include <string>
#include <vector>

// One parameter as the editor shows it, for plots and reports.
struct ParameterSetting
{
    std::string id;
    std::string name; // the editor's label
    std::string text; // the value with its unit, as the editor prints it
    double value = 0.0;
    bool changed = false; // differs from the plug-in's default
};

// A rendered response with what was measured on it.
struct MeasuredResponse
{
    std::string label; // the --compare group as given; empty for a single render
    double sampleRate = 0.0;
    std::vector<std::vector<double>> channels;
    DecayAnalysis::Result analysis;
    StereoAnalysis::Figures stereo; // measured from the analysis' onset
    double readout = 0.0;           // the plug-in's own decay read-out, in seconds
    std::vector<ParameterSetting> settings;
};

// The read-out as the editor prints it.
std::string formatReadout(double seconds);

// "0.42", or "n/m"
std::string formatCoefficient(const std::optional<double>& value);
// "-2.9 dB", "silent" for a mono sum that cancels, or "n/m"
std::string formatMonoChange(const std::optional<double>& db);
