#include "tools/analysis/DecayAnalysis.h"

#include "engine/maths/Maths.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Maths = PatchEngine::Maths;

namespace DecayAnalysis
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// The quality factors of the two sections of a fourth-order Butterworth filter.
constexpr double butterworthQ[] = {0.54119610014619698, 1.3065629648763766};
// A band's upper edge must stay below this share of the rate: closer to Nyquist the bilinear
// transform squeezes the low-pass until the band is no longer an octave.
constexpr double highestEdgeShare = 0.45;
// Windows of the noise-floor search: long enough that a narrow band's noise does not dip to the
// floor by chance.
constexpr double windowSeconds = 0.05;
// A floor lies at least 25 dB below the loudest window.
constexpr double highestFloorShare = 0.0031622776601683794;
// The response starts where it first comes within 20 dB of its peak, so that a pre-delay's
// silence does not count as decay.
constexpr double onsetDb = -20.0;

double toDb(double energyRatio)
{
    return energyRatio > 0.0 ? std::max(floorDb, 10.0 * Maths::log10(energyRatio)) : floorDb;
}

std::size_t firstAtOrBelow(const std::vector<double>& curve, double db)
{
    for (std::size_t i = 0; i < curve.size(); ++i)
        if (curve[i] <= db)
            return i;
    return curve.size();
}

std::vector<double> windowEnergies(const std::vector<double>& energy, std::size_t window)
{
    std::vector<double> windows;
    for (std::size_t start = 0; start < energy.size(); start += window)
    {
        const std::size_t end = std::min(energy.size(), start + window);
        double sum = 0.0;
        for (std::size_t i = start; i < end; ++i)
            sum += energy[i];
        windows.push_back(sum / static_cast<double>(end - start));
    }
    return windows;
}

std::size_t windowLength(double sampleRate)
{
    return std::max<std::size_t>(
        1, static_cast<std::size_t>(Maths::llround(windowSeconds * sampleRate)));
}

// How far the response itself falls: its loudest 50 ms against the mean of its last twentieth.
// Windows this long average out the dips of a narrow band's noise, which short ones would take
// for a deep decay.
double fallDb(const std::vector<double>& energy, double sampleRate)
{
    const std::size_t part = energy.size() / 20;
    if (part == 0)
        return 0.0;
    const auto windows = windowEnergies(energy, windowLength(sampleRate));
    const double loudest = *std::max_element(windows.begin(), windows.end());
    double tail = 0.0;
    for (std::size_t i = energy.size() - part; i < energy.size(); ++i)
        tail += energy[i];
    tail /= static_cast<double>(part);
    if (loudest <= 0.0)
        return 0.0;
    return -toDb(tail / loudest);
}

BandResult measure(const std::string& name, double centre, const std::vector<double>& energy,
                   double sampleRate, double totalEnergy, std::size_t step)
{
    BandResult band;
    band.name = name;
    band.centreHz = centre;
    double bandEnergy = 0.0;
    for (double e : energy)
        bandEnergy += e;
    band.levelDb = totalEnergy > 0.0 ? toDb(bandEnergy / totalEnergy) : floorDb;

    const std::size_t cut = noiseFloorCut(energy, sampleRate);
    const std::vector<double> kept(energy.begin(), energy.begin() + static_cast<long>(cut));
    auto curve = energyDecayCurve(kept);
    const double fall = fallDb(kept, sampleRate);
    // A fit needs the response itself to fall past the fit's lower end: a curve that only gets
    // there because the response stops (or meets its floor) says nothing about the decay.
    const auto fit = [&](double from, double to) -> std::optional<double>
    {
        if (fall < -to)
            return std::nullopt;
        return decayTime(curve, sampleRate, from, to);
    };
    band.edt = fit(0.0, -10.0);
    band.t20 = fit(-5.0, -25.0);
    band.t30 = fit(-5.0, -35.0);

    for (std::size_t i = 0; i < curve.size(); i += step)
        band.curveDb.push_back(curve[i]);
    return band;
}
} // namespace

const std::vector<double>& octaveCentres()
{
    static const std::vector<double> centres = {125, 250, 500, 1000, 2000, 4000, 8000};
    return centres;
}

std::string bandName(double centreHz)
{
    if (centreHz <= 0.0)
        return "broadband";
    char text[32];
    if (centreHz >= 1000.0)
        std::snprintf(text, sizeof text, "%g kHz", centreHz / 1000.0);
    else
        std::snprintf(text, sizeof text, "%g Hz", centreHz);
    return text;
}

std::optional<double> parseBand(const std::string& text)
{
    std::string t;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    double scale = 1.0;
    if (t.size() > 2 && t.compare(t.size() - 2, 2, "hz") == 0)
        t.erase(t.size() - 2);
    if (!t.empty() && t.back() == 'k')
    {
        scale = 1000.0;
        t.pop_back();
    }
    if (t.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0')
        return std::nullopt;
    for (double centre : octaveCentres())
        if (value * scale == centre)
            return centre;
    return std::nullopt;
}

double OctaveFilter::Biquad::run(double x)
{
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}

OctaveFilter::OctaveFilter(double centreHz, double sampleRate)
{
    const double low = centreHz / std::sqrt(2.0);
    const double high = centreHz * std::sqrt(2.0);
    valid = sampleRate > 0.0 && high < highestEdgeShare * sampleRate;
    if (!valid)
        return;
    for (double q : butterworthQ)
    {
        for (bool highPass : {true, false})
        {
            const double w = 2.0 * pi * (highPass ? low : high) / sampleRate;
            const double alpha = Maths::sin(w) / (2.0 * q);
            const double c = Maths::cos(w);
            const double a0 = 1.0 + alpha;
            Biquad s;
            if (highPass)
            {
                s.b0 = (1.0 + c) / 2.0 / a0;
                s.b1 = -(1.0 + c) / a0;
            }
            else
            {
                s.b0 = (1.0 - c) / 2.0 / a0;
                s.b1 = (1.0 - c) / a0;
            }
            s.b2 = s.b0;
            s.a1 = -2.0 * c / a0;
            s.a2 = (1.0 - alpha) / a0;
            sections.push_back(s);
        }
    }
}

std::vector<double> OctaveFilter::process(const std::vector<double>& input)
{
    std::vector<double> output(input);
    for (double& x : output)
        x = processSample(x);
    return output;
}

double OctaveFilter::processSample(double x)
{
    for (auto& section : sections)
        x = section.run(x);
    return x;
}

std::vector<double> energyDecayCurve(const std::vector<double>& energy)
{
    std::vector<double> curve(energy.size(), floorDb);
    // Summed from the end so that the small late terms are not lost against the total.
    std::vector<double> remaining(energy.size() + 1, 0.0);
    for (std::size_t i = energy.size(); i-- > 0;)
        remaining[i] = remaining[i + 1] + energy[i];
    const double total = remaining[0];
    if (total <= 0.0)
        return curve;
    for (std::size_t i = 0; i < energy.size(); ++i)
        curve[i] = toDb(remaining[i] / total);
    return curve;
}

std::optional<double> decayTime(const std::vector<double>& curveDb, double sampleRate,
                                double fromDb, double toDb)
{
    const std::size_t first = firstAtOrBelow(curveDb, fromDb);
    const std::size_t last = firstAtOrBelow(curveDb, toDb);
    if (last >= curveDb.size() || last <= first + 1 || !(sampleRate > 0.0))
        return std::nullopt;
    // Least squares of level against time, centred for accuracy over long spans.
    const double n = static_cast<double>(last - first + 1);
    const double meanIndex = (static_cast<double>(first) + static_cast<double>(last)) / 2.0;
    double meanDb = 0.0;
    for (std::size_t i = first; i <= last; ++i)
        meanDb += curveDb[i];
    meanDb /= n;
    double sxy = 0.0, sxx = 0.0;
    for (std::size_t i = first; i <= last; ++i)
    {
        const double dx = static_cast<double>(i) - meanIndex;
        sxy += dx * (curveDb[i] - meanDb);
        sxx += dx * dx;
    }
    const double slopePerSecond = sxy / sxx * sampleRate;
    if (!(slopePerSecond < 0.0))
        return std::nullopt;
    return -60.0 / slopePerSecond;
}

std::size_t noiseFloorCut(const std::vector<double>& energy, double sampleRate)
{
    const auto windows = windowEnergies(energy, windowLength(sampleRate));
    const std::size_t tenth = windows.size() / 10;
    if (tenth < 2)
        return energy.size();
    double lastTenth = 0.0, tenthBefore = 0.0;
    for (std::size_t i = windows.size() - tenth; i < windows.size(); ++i)
        lastTenth += windows[i];
    for (std::size_t i = windows.size() - 2 * tenth; i < windows.size() - tenth; ++i)
        tenthBefore += windows[i];
    // Still falling by more than 3 dB over the last tenth: a decay, not a floor.
    if (tenthBefore > 2.0 * lastTenth)
        return energy.size();
    const double floorEnergy = lastTenth / static_cast<double>(tenth);
    const std::size_t loudest = static_cast<std::size_t>(
        std::max_element(windows.begin(), windows.end()) - windows.begin());
    // A level that high is a response still decaying slowly, not a floor it has sunk into.
    if (floorEnergy > highestFloorShare * windows[loudest])
        return energy.size();
    for (std::size_t i = loudest; i < windows.size(); ++i)
        if (windows[i] <= 2.0 * floorEnergy)
            return std::min(energy.size(), i * windowLength(sampleRate));
    return energy.size();
}

Result analyse(const std::vector<std::vector<double>>& channels, double sampleRate,
               const std::vector<double>& bandCentres, std::size_t maxCurvePoints)
{
    Result result;
    result.sampleRate = sampleRate;
    const std::size_t total = channels.empty() ? 0 : channels.front().size();

    double peak = 0.0;
    for (const auto& channel : channels)
        for (double x : channel)
            if (std::isfinite(x))
                peak = std::max(peak, std::abs(x));
    result.silent = peak == 0.0 || total == 0 || !(sampleRate > 0.0);
    if (result.silent)
        return result;

    const double onsetLevel = peak * Maths::pow(10.0, onsetDb / 20.0);
    std::size_t onset = total;
    for (const auto& channel : channels)
        for (std::size_t i = 0; i < channel.size() && i < onset; ++i)
            if (std::abs(channel[i]) >= onsetLevel)
                onset = i;
    result.onset = onset;
    result.length = total - onset;
    result.curveStep =
        std::max<std::size_t>(1, (result.length + maxCurvePoints - 1) / maxCurvePoints);

    const auto energyOf = [&](const std::vector<std::vector<double>>& signals)
    {
        std::vector<double> energy(result.length, 0.0);
        for (const auto& s : signals)
            for (std::size_t i = 0; i < result.length; ++i)
            {
                const double x = std::isfinite(s[onset + i]) ? s[onset + i] : 0.0;
                energy[i] += x * x;
            }
        return energy;
    };

    const auto broadband = energyOf(channels);
    double totalEnergy = 0.0;
    for (double e : broadband)
        totalEnergy += e;
    result.bands.push_back(
        measure("broadband", 0.0, broadband, sampleRate, totalEnergy, result.curveStep));

    for (double centre : bandCentres)
    {
        OctaveFilter probe(centre, sampleRate);
        if (!probe.usable())
        {
            BandResult band;
            band.name = bandName(centre);
            band.centreHz = centre;
            band.usable = false;
            band.levelDb = floorDb;
            result.bands.push_back(band);
            continue;
        }
        // The whole response, pre-delay included, goes through the filter so that it has
        // settled when the response starts.
        std::vector<std::vector<double>> filtered;
        for (const auto& channel : channels)
        {
            OctaveFilter filter(centre, sampleRate);
            std::vector<double> clean(channel);
            for (double& x : clean)
                if (!std::isfinite(x))
                    x = 0.0;
            filtered.push_back(filter.process(clean));
        }
        result.bands.push_back(measure(bandName(centre), centre, energyOf(filtered), sampleRate,
                                       totalEnergy, result.curveStep));
    }
    return result;
}

std::vector<double> envelopeDb(const std::vector<double>& channel, double peak, std::size_t step)
{
    std::vector<double> envelope;
    step = std::max<std::size_t>(1, step);
    for (std::size_t start = 0; start < channel.size(); start += step)
    {
        double windowPeak = 0.0;
        for (std::size_t i = start; i < std::min(channel.size(), start + step); ++i)
            if (std::isfinite(channel[i]))
                windowPeak = std::max(windowPeak, std::abs(channel[i]));
        envelope.push_back(peak > 0.0 ? toDb(windowPeak * windowPeak / (peak * peak)) : floorDb);
    }
    return envelope;
}

std::string formatSeconds(const std::optional<double>& seconds)
{
    if (!seconds)
        return "n/m";
    char text[32];
    std::snprintf(text, sizeof text, seconds.value() < 10.0 ? "%.2f s" : "%.1f s", *seconds);
    return text;
}
} // namespace DecayAnalysis
