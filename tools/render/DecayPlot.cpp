/*
 * Draws the render report as one image: a level-envelope panel and an energy-decay-curve panel on
 * the left, and on the right a table of decay times, the plug-in's read-out and the stereo
 * figures, with the settings below them. draw fills the background and sizes both panels' time
 * axis to the longest response with layoutFor. It then draws the grids, the curves, the notes for
 * silent responses and the table; the table's returned bottom edge places the settings list. A
 * single response is coloured per channel and per octave band. When comparing, each response gets
 * a group colour and only its broadband curve and T30 are shown.
 */
#include "tools/render/DecayPlot.h"

#include "editor/EmbeddedFont.h"
#include "editor/Palette.h"
#include "engine/maths/Maths.h"
#include "patch/ParameterTable.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace Maths = PatchEngine::Maths;

namespace DecayPlot
{
namespace
{
// Looked up once. drawTable compares each setting's id with it.
const std::string lowCutSwitchId =
    PatchEngine::ParameterTable::row(PatchEngine::ParameterTable::lowCutSwitch).id;
// Fixed pixel boxes: both panels are 700 by 270 with a 50 px gap between them, and the table runs
// from x 810 to 1185, to their right.
const juce::Rectangle<int> envelopeArea{70, 70, 700, 270};
const juce::Rectangle<int> curvesArea{70, 390, 700, 270};
constexpr int tableLeft = 810;
constexpr int tableRight = 1185;

juce::Font font(float size, bool bold = false)
{
    // The editor's embedded face; loaded once, it stays for the program's life.
    static const juce::Typeface::Ptr face = EmbeddedFont::typeface();
    juce::Font f(face);
    f.setHeight(size);
    if (bold)
        f.setBold(true);
    return f;
}

// A linear time axis: 0 s at the left edge, span at the right edge. Later times land outside the
// panel, and strokeCurve stops at them.
float xFor(const juce::Rectangle<int>& panel, double seconds, double span)
{
    return static_cast<float>(panel.getX() + seconds / span * panel.getWidth());
}

// 0 dB is at the top and lowestDb at the bottom. Values outside that range are clamped, so a
// floorDb point sits on the bottom edge.
float yFor(const juce::Rectangle<int>& panel, double db)
{
    const double clipped = std::clamp(db, lowestDb, 0.0);
    return static_cast<float>(panel.getY() + clipped / lowestDb * panel.getHeight());
}

// Round steps of 1, 2 or 5 times a power of ten, about six across the span.
double tickStep(double span)
{
    // For a span of 4 s: rough is 0.667 and power is 0.1. None of 0.1, 0.2 or 0.5 reaches rough,
    // so the step is 1 s, which gives ticks at 0 to 4.
    const double rough = span / 6.0;
    const double power = Maths::pow(10.0, std::floor(Maths::log10(rough)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= rough)
            return m * power;
    return 10.0 * power;
}

void drawPanel(juce::Graphics& g, const juce::Rectangle<int>& panel, double span,
               const juce::String& title)
{
    g.setColour(Palette::cloudBurstBlue.withAlpha(0.35f));
    g.fillRect(panel);
    g.setFont(font(13.0f));
    // Horizontal lines every 20 dB, labelled in the 60 px margin left of the panel.
    for (int db = 0; db >= static_cast<int>(lowestDb); db -= 20)
    {
        const float y = yFor(panel, db);
        g.setColour(Palette::blackGrey);
        g.drawHorizontalLine(static_cast<int>(y), static_cast<float>(panel.getX()),
                             static_cast<float>(panel.getRight()));
        // The bottom line's label would sit on the time axis' first one.
        if (db == static_cast<int>(lowestDb))
            continue;
        g.setColour(Palette::grey);
        g.drawText(juce::String(db) + " dB", panel.getX() - 60, static_cast<int>(y) - 8, 54, 16,
                   juce::Justification::centredRight);
    }
    const double step = tickStep(span);
    // The 1e-9 slack keeps the last tick when adding step over and over lands just above span, as
    // ten steps of 0.1 can.
    for (double t = 0.0; t <= span + 1e-9; t += step)
    {
        const float x = xFor(panel, t, span);
        g.setColour(Palette::blackGrey);
        g.drawVerticalLine(static_cast<int>(x), static_cast<float>(panel.getY()),
                           static_cast<float>(panel.getBottom()));
        g.setColour(Palette::grey);
        // The number of decimals follows the step: two below 0.1 s, one below 1 s, none from 1 s
        // up.
        g.drawText(juce::String(t, step < 0.1 ? 2 : (step < 1.0 ? 1 : 0)) + " s",
                   static_cast<int>(x) - 30, panel.getBottom() + 3, 60, 16,
                   juce::Justification::centred);
    }
    // The line a reverb time is measured to.
    const float y60 = yFor(panel, -60.0);
    const float dashes[] = {6.0f, 4.0f};
    g.setColour(Palette::red.withAlpha(0.8f));
    // A dash pattern of 6 px on and 4 px off, 1.2 px thick.
    g.drawDashedLine(juce::Line<float>(static_cast<float>(panel.getX()), y60,
                                       static_cast<float>(panel.getRight()), y60),
                     dashes, 2, 1.2f);
    g.setFont(font(12.0f));
    g.drawText("-60 dB", panel.getRight() - 50, static_cast<int>(y60) - 15, 48, 14,
               juce::Justification::centredRight);
    g.setColour(Palette::cream);
    g.setFont(font(16.0f));
    // The title goes 24 px above the panel, in the gap above it.
    g.drawText(title, panel.getX(), panel.getY() - 24, panel.getWidth(), 20,
               juce::Justification::centredLeft);
}

void strokeCurve(juce::Graphics& g, const juce::Rectangle<int>& panel, double span,
                 const std::vector<double>& db, double startSeconds, double secondsPerPoint,
                 juce::Colour colour, float thickness)
{
    if (db.empty())
        return;
    juce::Path path;
    bool pathStarted = false;
    for (std::size_t i = 0; i < db.size(); ++i)
    {
        // Point i lies at startSeconds + i * secondsPerPoint. The first point past the axis ends
        // the curve.
        const double t = startSeconds + static_cast<double>(i) * secondsPerPoint;
        if (t > span)
            break;
        // Stretches below the floor are left out: a line along the bottom would read as a level.
        const bool belowFloor = db[i] <= lowestDb;
        const bool previousBelow = i > 0 && db[i - 1] <= lowestDb;
        // A point that first drops below the floor still joins its predecessor, so the line runs
        // down to the bottom edge once and then breaks. The next point above the floor starts a
        // new sub-path at its own level.
        if (belowFloor && previousBelow)
        {
            pathStarted = false;
            continue;
        }
        const juce::Point<float> p(xFor(panel, t, span), yFor(panel, db[i]));
        if (!pathStarted)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
        pathStarted = true;
    }
    g.saveState();
    // The clip is the panel grown by a pixel, so a curve clamped to the top or bottom edge is not
    // cut away entirely.
    g.reduceClipRegion(panel.expanded(1));
    g.setColour(colour);
    g.strokePath(path, juce::PathStrokeType(thickness));
    g.restoreState();
}

double peakOf(const MeasuredResponse& response)
{
    // The largest absolute sample over all channels. NaN and infinities are skipped so that they
    // cannot set the 0 dB line. The result is 0 for an empty or silent response.
    double peak = 0.0;
    for (const auto& channel : response.channels)
        for (double x : channel)
            if (std::isfinite(x))
                peak = std::max(peak, std::abs(x));
    return peak;
}

std::size_t lengthOf(const MeasuredResponse& response)
{
    // Every channel is taken to be as long as the first.
    return response.channels.empty() ? 0 : response.channels.front().size();
}

void drawEnvelopes(juce::Graphics& g, const Layout& layout,
                   const std::vector<MeasuredResponse>& responses)
{
    const bool comparing = responses.size() > 1;
    for (std::size_t r = 0; r < responses.size(); ++r)
    {
        const auto& response = responses[r];
        const double peak = peakOf(response);
        // Two envelope points per pixel: step is the number of frames in half a pixel. For 4 s at
        // 48 kHz over 700 px, that is 192000 / 1400 = 137.1, truncated to 137. It is at least 1.
        const std::size_t step =
            std::max<std::size_t>(1, static_cast<std::size_t>(layout.seconds * response.sampleRate /
                                                              (2.0 * layout.envelope.getWidth())));
        for (std::size_t ch = 0; ch < response.channels.size(); ++ch)
        {
            // When comparing, both channels take the response's colour and the right one is
            // fainter. Alone, left is blue and right is yellow, matching the labels below.
            const auto colour = comparing ? groupColour(r).withAlpha(ch == 0 ? 0.9f : 0.5f)
                                          : (ch == 0 ? Palette::blue : Palette::babyYellow);
            strokeCurve(g, layout.envelope, layout.seconds,
                        DecayAnalysis::envelopeDb(response.channels[ch], peak, step), 0.0,
                        static_cast<double>(step) / response.sampleRate, colour, 1.0f);
        }
    }
    // The channel legend appears only when one response is drawn, because when comparing the
    // colours mean responses.
    if (!comparing)
    {
        g.setFont(font(13.0f));
        const auto area = layout.envelope;
        g.setColour(Palette::blue);
        g.drawText("left", area.getRight() - 110, area.getY() + 6, 50, 16,
                   juce::Justification::centredRight);
        g.setColour(Palette::babyYellow);
        g.drawText("right", area.getRight() - 56, area.getY() + 6, 50, 16,
                   juce::Justification::centredRight);
    }
}

void drawCurves(juce::Graphics& g, const Layout& layout,
                const std::vector<MeasuredResponse>& responses)
{
    const bool comparing = responses.size() > 1;
    for (std::size_t r = 0; r < responses.size(); ++r)
    {
        const auto& analysis = responses[r].analysis;
        // A silent response has no curves to draw; drawSilenceNote marks it instead.
        if (analysis.silent)
            continue;
        // The curves begin at the onset, where the analysis starts, and the points are curveStep
        // frames apart.
        const double start = static_cast<double>(analysis.onset) / analysis.sampleRate;
        const double perPoint = static_cast<double>(analysis.curveStep) / analysis.sampleRate;
        // bands[0] is the broadband curve; bandColour spreads its colours over the octave bands
        // that remain.
        const std::size_t bandCount = analysis.bands.size() - 1;
        // Bands first, so that the broadband curve lies on top.
        if (!comparing)
            for (std::size_t b = 1; b < analysis.bands.size(); ++b)
                strokeCurve(g, layout.curves, layout.seconds, analysis.bands[b].curveDb, start,
                            perPoint, bandColour(b - 1, bandCount), 1.2f);
        // When comparing, only the broadband curve is drawn, in the response's group colour.
        strokeCurve(g, layout.curves, layout.seconds, analysis.bands[0].curveDb, start, perPoint,
                    comparing ? groupColour(r) : Palette::cream, 2.5f);
    }
}

void drawSilenceNote(juce::Graphics& g, const Layout& layout,
                     const std::vector<MeasuredResponse>& responses)
{
    for (std::size_t r = 0; r < responses.size(); ++r)
    {
        if (!responses[r].analysis.silent)
            continue;
        // Each silent response's note moves 30 px further down per index inside a 60 px box, so
        // several notes do not overlap.
        g.setColour(responses.size() > 1 ? groupColour(r) : Palette::cream);
        g.setFont(font(18.0f));
        const juce::String prefix =
            responses.size() > 1 ? juce::String(static_cast<int>(r + 1)) + ": " : juce::String();
        g.drawText(prefix + "nothing to measure: the response is silent",
                   layout.curves.withTrimmedTop(static_cast<int>(30 * r)).withHeight(60),
                   juce::Justification::centred);
    }
}

int drawTable(juce::Graphics& g, const std::vector<MeasuredResponse>& responses)
{
    const bool comparing = responses.size() > 1;
    const auto& first = responses.front().analysis;
    // y is the top of the next line. Each row adds its height, and the final value is returned so
    // that drawSettings starts below it.
    int y = 44;
    g.setColour(Palette::cream);
    g.setFont(font(17.0f));
    g.drawText(comparing ? "T30 per band (60 dB, fitted -5 to -35 dB)"
                         : "decay times (60 dB, fitted on the decay curve)",
               tableLeft, y, tableRight - tableLeft, 20, juce::Justification::centredLeft);
    y += 28;

    std::vector<juce::String> headers;
    // When comparing, the columns are the responses, numbered from 1. Otherwise they are the three
    // decay measures of the one response.
    if (comparing)
        for (std::size_t r = 0; r < responses.size(); ++r)
            headers.push_back(juce::String(static_cast<int>(r + 1)));
    else
        headers = {"T20", "T30", "EDT"};
    const int nameWidth = 110;
    // The table is 375 px wide; 110 px go to the name column, leaving 265. Three headers give 88
    // px columns, and two compared responses give 132 px columns.
    const int column = (tableRight - tableLeft - nameWidth) / static_cast<int>(headers.size());
    g.setFont(font(14.0f));
    for (std::size_t c = 0; c < headers.size(); ++c)
    {
        g.setColour(comparing ? groupColour(c) : Palette::grey);
        g.drawText(headers[c], tableLeft + nameWidth + static_cast<int>(c) * column, y, column, 16,
                   juce::Justification::centredRight);
    }
    y += 20;

    // Every response was measured over the same bands; rows follow the first one that has any.
    const DecayAnalysis::Result* rows = &first;
    for (const auto& response : responses)
        if (!response.analysis.silent)
        {
            rows = &response.analysis;
            break;
        }
    // Guarded so that an empty band list does not wrap size() - 1 round.
    const std::size_t bandCount = rows->bands.empty() ? 0 : rows->bands.size() - 1;
    for (std::size_t b = 0; b < rows->bands.size(); ++b)
    {
        const auto& band = rows->bands[b];
        const auto swatch =
            comparing ? Palette::grey : (b == 0 ? Palette::cream : bandColour(b - 1, bandCount));
        g.setColour(swatch);
        g.fillRect(tableLeft, y + 5, 10, 6);
        g.setColour(Palette::grey);
        g.drawText(band.name, tableLeft + 16, y, nameWidth - 16, 16,
                   juce::Justification::centredLeft);
        for (std::size_t c = 0; c < headers.size(); ++c)
        {
            juce::String text;
            if (comparing)
            {
                const auto& bands = responses[c].analysis.bands;
                // A response with fewer bands than the rows shows "-". A band above the rate's
                // range shows "n/a", and a decay that never falls far enough gets formatSeconds'
                // "n/m".
                text = b < bands.size()
                           ? (bands[b].usable ? DecayAnalysis::formatSeconds(bands[b].t30) : "n/a")
                           : "-";
            }
            else
            {
                const auto& value = c == 0 ? band.t20 : (c == 1 ? band.t30 : band.edt);
                text = band.usable ? DecayAnalysis::formatSeconds(value) : "n/a";
            }
            g.setColour(comparing ? groupColour(c) : Palette::cream);
            g.drawText(text, tableLeft + nameWidth + static_cast<int>(c) * column, y, column, 16,
                       juce::Justification::centredRight);
        }
        y += 19;
    }
    // Without any rows, a single line states that there is nothing to measure.
    if (rows->bands.empty())
    {
        g.setColour(Palette::grey);
        g.drawText("nothing to measure", tableLeft, y, tableRight - tableLeft, 16,
                   juce::Justification::centredLeft);
        y += 19;
    }

    // A figure per response on a row of its own: in the last column, or in each group's.
    const auto figureRow = [&](const juce::String& label, juce::Colour single,
                               const std::function<std::string(const MeasuredResponse&)>& text)
    {
        g.setColour(Palette::grey);
        g.drawText(label, tableLeft, y, nameWidth + 90, 16, juce::Justification::centredLeft);
        for (std::size_t r = 0; r < responses.size(); ++r)
        {
            // Alone, the figure goes in the last column, widened 40 px to the left so that longer
            // text fits. When comparing, each response's figure sits under its own header.
            const int c = comparing ? static_cast<int>(r) : static_cast<int>(headers.size()) - 1;
            g.setColour(comparing ? groupColour(r) : single);
            g.drawText(text(responses[r]),
                       tableLeft + nameWidth + c * column - (comparing ? 0 : 40), y,
                       column + (comparing ? 0 : 40), 16, juce::Justification::centredRight);
        }
        y += 19;
    };
    // The plug-in's own estimate, for comparison with the measurement.
    g.setColour(Palette::midGrey);
    // A rule separates the band rows from the per-response figures.
    g.drawHorizontalLine(y + 3, static_cast<float>(tableLeft), static_cast<float>(tableRight));
    y += 8;
    figureRow("reverb time read-out", Palette::blue,
              [](const MeasuredResponse& r) { return formatReadout(r.readout); });
    // How wide, and how it sums to mono.
    figureRow("IACC early (0-80 ms)", Palette::cream,
              [](const MeasuredResponse& r) { return formatCoefficient(r.stereo.iaccEarly); });
    figureRow("IACC late (80 ms on)", Palette::cream,
              [](const MeasuredResponse& r) { return formatCoefficient(r.stereo.iaccLate); });
    figureRow("mono sum against stereo", Palette::cream,
              [](const MeasuredResponse& r) { return formatMonoChange(r.stereo.monoChangeDb); });
    g.setColour(Palette::midGrey);
    g.setFont(font(12.0f));
    y += 1;
    g.drawText("n/m: the response does not fall far enough to measure", tableLeft, y,
               tableRight - tableLeft, 14, juce::Justification::centredLeft);
    // The colour stages' noise is a floor the decay sinks into well above digital silence.
    for (const auto& response : responses)
        for (const auto& s : response.settings)
            if (s.id == lowCutSwitchId && s.value != 0.0)
            {
                // The first response with the switch on adds the note and returns, so the note
                // appears once however many responses have it on.
                y += 15;
                g.drawText("lowcut on: its colour stages' noise limits the measurable range",
                           tableLeft, y, tableRight - tableLeft, 14,
                           juce::Justification::centredLeft);
                return y + 26;
            }
    // The extra 26 px leave a gap before the settings heading.
    return y + 26;
}

void drawSettings(juce::Graphics& g, const std::vector<MeasuredResponse>& responses, int y)
{
    const bool comparing = responses.size() > 1;
    // The list follows the first response's settings, and the others are matched to it by index.
    const auto& settings = responses.front().settings;
    // Settings whose value is not the same in every compared response.
    std::vector<bool> varies(settings.size(), false);
    // varies[i] turns true when any response's i-th value differs. Comparing the first response
    // with itself changes nothing.
    for (std::size_t i = 0; i < settings.size(); ++i)
        for (const auto& other : responses)
            if (i < other.settings.size() && other.settings[i].value != settings[i].value)
                varies[i] = true;

    g.setColour(Palette::cream);
    g.setFont(font(17.0f));
    g.drawText("settings", tableLeft, y, tableRight - tableLeft, 20,
               juce::Justification::centredLeft);
    y += 24;

    // When comparing, each response gets one line listing only the settings that vary, in that
    // response's colour.
    if (comparing)
    {
        g.setFont(font(14.0f));
        for (std::size_t r = 0; r < responses.size(); ++r)
        {
            juce::StringArray differing;
            for (std::size_t i = 0; i < settings.size() && i < responses[r].settings.size(); ++i)
                if (varies[i])
                    differing.add(juce::String(responses[r].settings[i].name) + " " +
                                  juce::String(responses[r].settings[i].text));
            g.setColour(groupColour(r));
            // Squeezed to 80 % width at most, on one line, before the text is cut.
            g.drawFittedText(juce::String(static_cast<int>(r + 1)) + ": " +
                                 differing.joinIntoString(", "),
                             tableLeft, y, tableRight - tableLeft, 16,
                             juce::Justification::centredLeft, 1, 0.8f);
            y += 18;
        }
        y += 6;
    }

    // All parameters in two columns; those that differ from the defaults stand out.
    const int half = (tableRight - tableLeft) / 2;
    // Two columns, so the row count rounds up: 21 settings need 11 rows.
    const int rows = static_cast<int>((settings.size() + 1) / 2);
    // Rows share the height left down to 12 px above the image's bottom, 13 to 18 px each. If 300
    // px remain for 20 rows, each row is 15 px high and the font is 12 px.
    const int lineHeight = std::min(18, std::max(13, (height - 12 - y) / std::max(1, rows)));
    g.setFont(font(static_cast<float>(lineHeight) - 3.0f));
    for (std::size_t i = 0; i < settings.size(); ++i)
    {
        const auto& s = settings[i];
        // Even indices go in the left column and odd ones in the right, so the settings run across
        // and then down.
        const int x = tableLeft + (static_cast<int>(i) % 2) * half;
        const int row = y + (static_cast<int>(i) / 2) * lineHeight;
        g.setColour(s.changed || varies[i] ? Palette::cream : Palette::midGrey);
        g.drawText(s.name, x, row, half / 2 + 14, lineHeight, juce::Justification::centredLeft);
        // A value that varies between responses is replaced by "see above", where each response's
        // value is listed.
        g.drawText(varies[i] ? juce::String("see above") : juce::String(s.text), x + half / 2 + 10,
                   row, half / 2 - 18, lineHeight, juce::Justification::centredLeft);
    }
}
} // namespace

juce::Colour groupColour(std::size_t index)
{
    static const juce::Colour colours[] = {Palette::blue, Palette::red, Palette::babyYellow,
                                           Palette::cream, Palette::grey};
    // Five colours repeat: the sixth response takes the first colour again.
    return colours[index % (sizeof colours / sizeof colours[0])];
}

// p places the band from 0 to 1 across the bands, and a single band gets 0, pure blue. With 7
// bands, index 2 gives p = 1/3, two thirds of the way from blue to yellow; index 5 gives p = 5/6,
// two thirds from yellow to red.
juce::Colour bandColour(std::size_t index, std::size_t count)
{
    // Low bands in the editor's blue, through its yellow, to its red at the top.
    const float p = count > 1 ? static_cast<float>(index) / static_cast<float>(count - 1) : 0.0f;
    if (p < 0.5f)
        return Palette::blue.interpolatedWith(Palette::babyYellow, p * 2.0f);
    return Palette::babyYellow.interpolatedWith(Palette::red, (p - 0.5f) * 2.0f);
}

Layout layoutFor(const std::vector<MeasuredResponse>& responses)
{
    Layout layout;
    layout.envelope = envelopeArea;
    layout.curves = curvesArea;
    // Responses with no positive rate add no length.
    double longest = 0.0;
    for (const auto& response : responses)
        if (response.sampleRate > 0.0)
            longest =
                std::max(longest, static_cast<double>(lengthOf(response)) / response.sampleRate);
    // At least 0.1 s, so xFor and tickStep always divide by a positive span, even for empty or
    // rateless responses.
    layout.seconds = std::max(0.1, longest);
    return layout;
}

juce::Image draw(const std::vector<MeasuredResponse>& responses)
{
    // The constructor clears the image to transparent before it is filled black; an empty list
    // returns only that black image.
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(Palette::black);
    if (responses.empty())
        return image;

    const auto layout = layoutFor(responses);
    const bool comparing = responses.size() > 1;
    const auto& first = responses.front();

    g.setColour(Palette::cream);
    g.setFont(font(24.0f, true));
    g.drawText(comparing ? "Lumasil: impulse responses compared" : "Lumasil: impulse response", 20,
               8, 760, 30, juce::Justification::centredLeft);
    g.setColour(Palette::grey);
    g.setFont(font(14.0f));
    // The header shows the first response's rate and the shared axis length, even when comparing.
    g.drawText(juce::String(first.sampleRate, 0) + " Hz, " + juce::String(layout.seconds, 2) + " s",
               20, 8, 750, 30, juce::Justification::centredRight);

    drawPanel(g, layout.envelope, layout.seconds,
              comparing ? "level envelope (both channels, one colour each)"
                        : "level envelope, dB below the peak");
    drawPanel(g, layout.curves, layout.seconds,
              comparing ? "energy decay curve, broadband"
                        : "energy decay curves: broadband (thick) and octave bands");
    drawEnvelopes(g, layout, responses);
    drawCurves(g, layout, responses);
    drawSilenceNote(g, layout, responses);
    // The table is drawn first so that its bottom edge can place the settings.
    drawSettings(g, responses, drawTable(g, responses));
    return image;
}
} // namespace DecayPlot
