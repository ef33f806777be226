#pragma once

#include <optional>
#include <string>
#include <vector>

// Measures how a response decays: octave-band filters, backward-integrated energy (the energy
// decay curve), and line fits on it giving T20, T30 and the early decay time. Plain C++, so the
// renderer, its plot and the tests share one implementation.
namespace DecayAnalysis
{
// Octave bands from 125 Hz to 8 kHz, by their centre frequency.
const std::vector<double>& octaveCentres();
// "125 Hz", "1 kHz", ...
std::string bandName(double centreHz);
// Reads "125", "1000", "1k", "1 kHz", "2khz"; nullopt for anything that is not an octave centre.
std::optional<double> parseBand(const std::string& text);

// Fourth-order Butterworth high-pass at the band's lower edge and low-pass at its upper edge
// (centre / sqrt 2 and centre * sqrt 2), in double precision.
class OctaveFilter
{
public:
    OctaveFilter(double centreHz, double sampleRate);
    // False when the band's upper edge comes too close to the Nyquist frequency.
    bool usable() const { return valid; }
    std::vector<double> process(const std::vector<double>& input);
    // The next sample of a signal filtered piece by piece.
    double processSample(double x);

private:
    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;
        double run(double x);
    };
    std::vector<Biquad> sections;
    bool valid = false;
};

// The level that stands for "no energy left" in curves and envelopes: finite, so that plots and
// arithmetic never meet an infinity.
constexpr double floorDb = -300.0;

// Energy decay curve in dB (0 dB at the start), one value per sample of the energy given
// (squared samples, channels summed). Samples after the end are taken as silent.
std::vector<double> energyDecayCurve(const std::vector<double>& energy);

// Decay time extrapolated to 60 dB from a least-squares line through the curve between its first
// crossings of fromDb and toDb (both negative). nullopt when the curve never reaches toDb, or the
// fitted line does not fall.
std::optional<double> decayTime(const std::vector<double>& curveDb, double sampleRate,
                                double fromDb, double toDb);

// The sample where a response's energy meets a steady noise floor, so that the integration stops
// there instead of carrying the floor into the curve. The floor is the mean energy of the last
// tenth; the cut is where 50 ms windows after the loudest first fall to twice that (3 dB above
// it). The whole length when the end is not a floor: still falling by more than 3 dB from the
// tenth before it, or less than 25 dB below the loudest window (a very slow decay).
std::size_t noiseFloorCut(const std::vector<double>& energy, double sampleRate);

struct BandResult
{
    std::string name;    // "broadband", "125 Hz", ...
    double centreHz = 0; // 0 for broadband
    bool usable = true;  // false when the band lies above the rate's range
    std::optional<double> t20, t30, edt;
    double levelDb = 0.0;        // energy in the band, relative to the broadband energy
    std::vector<double> curveDb; // energy decay curve, decimated to curveStep samples
};

struct Result
{
    double sampleRate = 0.0;
    std::size_t onset = 0;     // first sample within 20 dB of the peak: where the analysis starts
    std::size_t length = 0;    // samples analysed, from the onset on
    std::size_t curveStep = 1; // samples per point of the curves
    bool silent = false;       // nothing to measure
    std::vector<BandResult> bands; // broadband first, then the requested octave bands
};

// Analyses a response (one or two channels of equal length). The curves keep at most
// maxCurvePoints points each.
Result analyse(const std::vector<std::vector<double>>& channels, double sampleRate,
               const std::vector<double>& bandCentres, std::size_t maxCurvePoints = 4000);

// The envelope in dB relative to the response's peak (over both channels), as the peak of each
// window of `step` samples; floorDb for a silent window.
std::vector<double> envelopeDb(const std::vector<double>& channel, double peak, std::size_t step);

// "1.23 s", or "n/m" (not measurable).
std::string formatSeconds(const std::optional<double>& seconds);
} // namespace DecayAnalysis
