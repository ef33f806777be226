#include "engine/maths/Maths.h"
#include "processor/FactoryBank.h"
#include "processor/UserPresets.h"
#include "tests/support/TemporaryConfigHome.h"
#include "tests/tools/render/RendererFixture.h"

#include <algorithm>
#include <map>
#include <sstream>

// Presets in the renderer: by name, by file and in comparisons, the misspelt ones, and the table of
// measured figures in docs/presets.md.

namespace
{
// The rows of a preset table as the renderer writes it: each preset's cells by name.
std::map<std::string, std::vector<std::string>> presetRows(const std::string& markdown)
{
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream lines(markdown);
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line))
    {
        if (line.rfind("|---", 0) == 0)
        {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("| ", 0) != 0)
            continue;
        std::vector<std::string> cells;
        std::istringstream parts(line.substr(1));
        std::string cell;
        while (std::getline(parts, cell, '|'))
            cells.push_back(juce::String(cell).trim().toStdString());
        if (cells.size() > 2)
            rows[cells[1]] = cells;
    }
    return rows;
}

// The columns that hold measured figures, and how far apart two readings of one may be: 5 % of
// the table's figure, or one unit of its last printed digit where that is more.
const struct
{
    std::size_t column;
    const char* name;
} measuredColumns[] = {
    {3, "T30"},       {5, "EDT"},         {7, "bass ratio"}, {9, "treble ratio"},
    {12, "read-out"}, {13, "IACC early"}, {14, "IACC late"}, {15, "mono sum"},
};

double lastDigit(const std::string& text)
{
    const auto point = text.find('.');
    return point == std::string::npos
               ? 1.0
               : std::pow(10.0, -static_cast<double>(text.size() - point - 1));
}
} // namespace

// The table in docs/presets.md is what the presets measure now: every preset's impulse response
// is rendered anew and each figure must be within 5 % of the table's. The bank spans short rooms
// to endless spaces. The listing adds the user's presets; the table holds the factory bank.
TEST_F(RendererTest, PresetTableInTheDocsIsWhatThePresetsMeasure)
{
    const TestSupport::TemporaryConfigHome configHome;
    auto mine = FactoryBank::presets()[5];
    mine.name = "My Ambience";
    ASSERT_EQ(UserPresets::save(UserPresets::folder(), mine), "");
    const auto result = run({"--list-presets", "--table", p("presets.md")});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto fresh = presetRows(path("presets.md").loadFileAsString().toStdString());
    const auto docs = presetRows(juce::File(LUMASIL_PRESET_DOCS).loadFileAsString().toStdString());
    const auto& bank = FactoryBank::presets();
    ASSERT_EQ(fresh.size(), bank.size());
    ASSERT_EQ(docs.size(), bank.size())
        << "docs/presets.md does not list the bank: cmake --build build --target preset-docs";

    double shortest = 1e9, longest = 0.0;
    for (const auto& preset : bank)
    {
        SCOPED_TRACE(preset.name);
        ASSERT_EQ(fresh.count(preset.name), 1u);
        ASSERT_EQ(docs.count(preset.name), 1u) << "missing from docs/presets.md";
        const auto& now = fresh.at(preset.name);
        const auto& table = docs.at(preset.name);
        ASSERT_EQ(now.size(), table.size());
        EXPECT_EQ(now[2], preset.category);
        for (const auto& c : measuredColumns)
        {
            const double measured = std::stod(now[c.column]);
            const double documented = std::stod(table[c.column]);
            EXPECT_LE(std::abs(measured - documented),
                      std::max(0.05 * std::abs(documented), lastDigit(table[c.column])))
                << c.name << " measures " << now[c.column] << ", docs/presets.md says "
                << table[c.column] << ": cmake --build build --target preset-docs";
        }
        const double t30 = std::stod(now[3]);
        shortest = std::min(shortest, t30);
        longest = std::max(longest, t30);
        // The listing names each preset with its category and T30.
        EXPECT_NE(result.out.find(preset.name), std::string::npos);
    }
    EXPECT_LE(shortest, 0.7) << "the bank has no short room";
    EXPECT_GE(longest, 15.0) << "the bank has no endless space";
    EXPECT_NE(result.out.find("user My Ambience"), std::string::npos) << result.out;
    EXPECT_EQ(fresh.count("My Ambience"), 0u) << "a user preset went into the docs' table";
}

// A preset by name (factory or user) or by file sets the sound before --set; compared groups may
// be presets, alone or with settings; the mix stays the plug-in's.
TEST_F(RendererTest, PresetsByNameFileAndInComparisons)
{
    const TestSupport::TemporaryConfigHome configHome;
    auto mine = FactoryBank::presets()[21];
    mine.name = "My Vocal";
    ASSERT_EQ(UserPresets::save(UserPresets::folder(), mine), "");
    auto fromFile = FactoryBank::presets()[3];
    fromFile.name = "Loose File";
    path("loose.preset").replaceWithText(PresetText::write(fromFile));

    const auto settingOf = [](const juce::var& response, const char* id)
    {
        for (const auto& s : *response["settings"].getArray())
            if (s["id"].toString() == id)
                return static_cast<double>(s["value"]);
        ADD_FAILURE() << "no setting " << id;
        return 0.0;
    };
    const struct
    {
        const char* what;
        std::vector<std::string> args;
        double size;
        double mix;
    } cases[] = {
        {"a factory preset", {"--preset", "Large Hall"}, 28.0, 50.0},
        {"a factory preset named in another case", {"--preset", "large hall"}, 28.0, 50.0},
        {"a factory preset with a setting over it",
         {"--preset", "Large Hall", "--set", "Size=40"},
         40.0,
         50.0},
        {"a user preset",
         {"--preset", "My Vocal"},
         mine.value(PatchEngine::ParameterTable::size),
         50.0},
        {"a preset file", {"--preset", p("loose.preset")}, 6.0, 50.0},
        {"a preset with the mix set", {"--preset", "Cathedral", "--set", "mix=100"}, 45.0, 100.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto args = c.args;
        args.insert(args.end(), {"--impulse", "", "--seconds", "0.2", "--report", p("p.json")});
        const auto result = run(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto report = juce::JSON::parse(path("p.json"));
        const auto& response = report["responses"][0];
        EXPECT_NEAR(settingOf(response, "Size"), c.size, 1e-4);
        EXPECT_NEAR(settingOf(response, "mix"), c.mix, 1e-4);
    }

    const auto result = run({"--compare", "Large Hall", "Dark Hall Size=10", "Size=70", "--seconds",
                             "0.2", "--report", p("c.json"), "--preset", "Drum Room"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto report = juce::JSON::parse(path("c.json"));
    const auto* responses = report["responses"].getArray();
    ASSERT_NE(responses, nullptr);
    ASSERT_EQ(responses->size(), 3);
    EXPECT_EQ((*responses)[1]["group"].toString(), "Dark Hall Size=10");
    EXPECT_NEAR(settingOf((*responses)[0], "Size"), 28.0, 1e-4);
    EXPECT_NEAR(settingOf((*responses)[1], "Size"), 10.0, 1e-4);
    EXPECT_NEAR(settingOf((*responses)[1], "r_Damp"),
                FactoryBank::presets()[13].value(PatchEngine::ParameterTable::damping), 1e-4);
    // A group of settings alone starts from --preset.
    EXPECT_NEAR(settingOf((*responses)[2], "Size"), 70.0, 1e-4);
    EXPECT_NEAR(settingOf((*responses)[2], "pre_del"), 0.0, 1e-4);
}

// A name that is no preset, or a file that holds none, stops the renderer before it writes
// anything, and the one line names the nearest preset or what is wrong with the file.
TEST_F(RendererTest, BadPresetsExitTwoNamingTheNearest)
{
    const TestSupport::TemporaryConfigHome configHome;
    path("broken.preset").replaceWithText("name = Broken\nSize = 500\n");
    const struct
    {
        const char* what;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"a misspelt preset",
         {"--preset", "Large Hal", "--impulse", p("x.wav")},
         "unknown preset 'Large Hal'; the nearest is 'Large Hall'"},
        {"a misspelt compared preset",
         {"--compare", "Large Hall", "Drak Hall", "--report", p("x.json")},
         "unknown preset 'Drak Hall'; the nearest is 'Dark Hall'"},
        {"a name that matches nothing",
         {"--preset", "zzz", "--impulse", p("x.wav")},
         "unknown preset 'zzz'"},
        {"a broken preset file",
         {"--preset", p("broken.preset"), "--impulse", p("x.wav")},
         "is not a preset: line 2: 'Size' = 500 is outside 0 to 100"},
        {"a preset file that is not there",
         {"--preset", p("none.preset"), "--impulse", p("x.wav")},
         "is not a preset: cannot be read"},
        {"a table without the list",
         {"--table", p("t.md"), "--impulse", p("x.wav")},
         "--table goes with --list-presets"},
        {"the list with a plot",
         {"--list-presets", "--plot", p("x.png")},
         "--list-presets measures every preset"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto result = run(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_FALSE(path("x.wav").exists() || path("x.json").exists() || path("t.md").exists())
            << "a file was written";
    }
}
