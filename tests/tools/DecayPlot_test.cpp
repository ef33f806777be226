#include "editor/Palette.h"
#include "tools/render/DecayPlot.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

// Both channels fall 60 dB in t60 seconds, smoothly (no zero crossings), for `seconds`.
MeasuredResponse knownDecay(double t60, double seconds, const std::vector<double>& bands)
{
    MeasuredResponse response;
    response.sampleRate = rate;
    std::vector<double> x(static_cast<std::size_t>(seconds * rate));
    const double factor = std::pow(10.0, -3.0 / (t60 * rate));
    double gain = 0.8;
    for (auto& v : x)
    {
        v = gain;
        gain *= factor;
    }
    response.channels = {x, x};
    response.analysis = DecayAnalysis::analyse(response.channels, rate, bands);
    response.readout = t60;
    response.settings = {{"Size", "size", "50.0 %", 50.0, false},
                         {"r_Feedback", "decay", "70.0 %", 70.0, true}};
    return response;
}

bool near(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) +
               std::abs(a.getBlue() - b.getBlue()) <
           40;
}

// The mean column of the pixels of one colour along a row inside a panel; -1 when there are none.
double columnOf(const juce::Image& image, const juce::Rectangle<int>& panel, int row,
                juce::Colour colour)
{
    double sum = 0.0;
    int count = 0;
    for (int x = panel.getX(); x < panel.getRight(); ++x)
        if (near(image.getPixelAt(x, row), colour))
        {
            sum += x;
            ++count;
        }
    return count > 0 ? sum / count : -1.0;
}

class DecayPlotTest : public ::testing::Test
{
protected:
    // Fonts and images need the framework's message system, as in the renderer.
    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace

// A decay of 1 s over 2 s: both the envelope and the energy decay curve cross -60 dB in the
// middle of the time axis, where the table says T30 is 1 s.
TEST_F(DecayPlotTest, CurvesCrossMinusSixtyWhereTheDecayTimeSays)
{
    const double t60 = 1.0;
    const auto response = knownDecay(t60, 2.0, {});
    ASSERT_TRUE(response.analysis.bands[0].t30.has_value());
    EXPECT_NEAR(*response.analysis.bands[0].t30, t60, 0.01);

    const auto image = DecayPlot::draw({response});
    EXPECT_EQ(image.getWidth(), 1200);
    EXPECT_EQ(image.getHeight(), 700);

    const auto layout = DecayPlot::layoutFor({response});
    ASSERT_NEAR(layout.seconds, 2.0, 1e-9);
    const struct
    {
        const char* panelName;
        juce::Rectangle<int> panel;
        juce::Colour colour;
    } panels[] = {{"level envelope", layout.envelope, Palette::babyYellow},
                  {"energy decay curve", layout.curves, Palette::cream}};
    for (const auto& p : panels)
    {
        SCOPED_TRACE(p.panelName);
        const int row =
            p.panel.getY() +
            static_cast<int>(std::lround(-60.0 / DecayPlot::lowestDb * p.panel.getHeight()));
        const double expected = p.panel.getX() + t60 / layout.seconds * p.panel.getWidth();
        const double found = columnOf(image, p.panel, row, p.colour);
        ASSERT_GE(found, 0.0) << "no curve on the -60 dB row";
        EXPECT_NEAR(found, expected, 3.0) << "the curve crosses -60 dB at the wrong time";
        // And it starts at the top left: 0 dB at time 0.
        EXPECT_GE(columnOf(image, p.panel, p.panel.getY() + 2, p.colour), 0.0)
            << "the curve does not start at 0 dB";
    }
}

// Two responses compared: each curve in its own colour, the longer decay crossing later.
TEST_F(DecayPlotTest, ComparedResponsesEachHaveTheirColour)
{
    auto shorter = knownDecay(0.5, 2.0, {});
    auto longer = knownDecay(1.5, 2.0, {});
    shorter.label = "Size=20";
    longer.label = "Size=90";
    const auto image = DecayPlot::draw({shorter, longer});
    const auto layout = DecayPlot::layoutFor({shorter, longer});
    const int row =
        layout.curves.getY() + static_cast<int>(std::lround(0.6 * layout.curves.getHeight()));
    const double first = columnOf(image, layout.curves, row, DecayPlot::groupColour(0));
    const double second = columnOf(image, layout.curves, row, DecayPlot::groupColour(1));
    const auto columnAt = [&](double seconds)
    { return layout.curves.getX() + seconds / layout.seconds * layout.curves.getWidth(); };
    EXPECT_NEAR(first, columnAt(0.5), 3.0) << "first response's curve misplaced";
    EXPECT_NEAR(second, columnAt(1.5), 3.0) << "second response's curve misplaced";
}

// A silent response still gives a picture (with its note), and the curves stay out of it.
TEST_F(DecayPlotTest, SilentResponseDrawsNoCurve)
{
    MeasuredResponse silent;
    silent.sampleRate = rate;
    silent.channels = {std::vector<double>(48000, 0.0), std::vector<double>(48000, 0.0)};
    silent.analysis = DecayAnalysis::analyse(silent.channels, rate, DecayAnalysis::octaveCentres());
    ASSERT_TRUE(silent.analysis.silent);
    const auto image = DecayPlot::draw({silent});
    EXPECT_EQ(image.getWidth(), 1200);
    const auto layout = DecayPlot::layoutFor({silent});
    // Nothing of the envelope's colours anywhere in its panel, below the channel legend.
    for (int y = layout.envelope.getY() + 30; y < layout.envelope.getBottom(); y += 3)
        ASSERT_LT(columnOf(image, layout.envelope, y, Palette::blue), 0.0)
            << "an envelope was drawn for silence at row " << y;
}
