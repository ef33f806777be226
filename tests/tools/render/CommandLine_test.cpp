/*
 * Runs the renderer through the fixture's run() with argument lists and checks what comes back:
 * the exit status, the text on standard error and output, and the files left behind. The bad-input
 * test is driven by a table: each case must give status 2, a single line that starts with the
 * program's prefix and holds a given fragment, and must write nothing. The other tests list the
 * parameters against ParameterTable::count and compare renders byte for byte to show that timed
 * settings and names work. They also check that --help explains each option on a line of its own
 * and that help2man turns its usage clauses into a SYNOPSIS.
 */
#include "patch/ParameterTable.h"
#include "tests/tools/render/RendererFixture.h"

#include <algorithm>

// The renderer's command line: what it refuses and how, the parameters it names, its help and the
// manual page made from it.

// Every bad command line or file gives exit status 2 and one line naming the problem.
TEST_F(RendererTest, BadInputGivesOneLineAndStatusTwo)
{
    const std::string in = p("stereo.wav");
    const std::string out = p("out.wav");
    const struct
    {
        // Passed to the renderer in this order. The in and out paths above are built once, so most
        // cases differ only in the options that follow them.
        std::vector<std::string> args;
        // A fragment searched for anywhere in the error line, not the whole line. That lets a case
        // such as 'bogus' match only the start of a longer message that goes on to list
        // identifiers.
        const char* message;
    } cases[] = {
        {{}, "missing input and output files"},
        {{in}, "missing output file"},
        {{in, out, "extra"}, "unexpected argument 'extra'"},
        {{p("missing.wav"), out}, "no such file"},
        {{dir.getFullPathName().toStdString(), out}, "is a directory"},
        {{p("notaudio.wav"), out}, "unsupported format"},
        {{p("three.wav"), out}, "3 channels; mono or stereo only"},
        {{in, out, "--set", "bogus=1"},
         "unknown parameter 'bogus'; give an identifier (lowcut, low_cut, "},
        {{in, out, "--set", "Mix=1"}, "unknown parameter 'Mix'"},
        {{in, out, "--set", "mix=abc"}, "'abc' is not a number"},
        {{in, out, "--set", "mix=nan"}, "'nan' is not a number"},
        {{in, out, "--set", "mix=12x"}, "'12x' is not a number"},
        {{in, out, "--set", "mix"}, "--set expects ID=VALUE, got 'mix'"},
        {{in, out, "--set", "=5"}, "--set expects ID=VALUE"},
        {{in, out, "--set"}, "--set expects ID=VALUE"},
        {{in, out, "--at", "soon", "mix=1"}, "--at expects a time in seconds"},
        {{in, out, "--at", "-1", "mix=1"}, "--at expects a time in seconds"},
        {{in, out, "--at", "0.5"}, "--at expects SECONDS ID=VALUE"},
        {{in, out, "--at", "0.5", "nope=1"}, "unknown parameter 'nope'"},
        {{in, out, "--block", "0"}, "--block expects a whole number"},
        {{in, out, "--block", "12.5"}, "--block expects a whole number"},
        {{in, out, "--block", "100000"}, "--block expects a whole number"},
        {{in, out, "--tail", "forever"}, "--tail expects auto or seconds"},
        {{in, out, "--bits", "20"}, "--bits expects 16, 24 or 32"},
        {{in, out, "--frobnicate"}, "unknown option '--frobnicate'"},
        {{in, out, "--state-in", p("missing.state")}, "cannot read state"},
        {{in, out, "--state-in", in}, "is not a Lumasil state block"},
        {{in, out, "--state-in", dir.getFullPathName().toStdString()}, "it is a directory"},
        {{in, out, "--rt60-out", p("no/such/dir/rt60.txt")}, "cannot write decay-time file"},
        {{in, out, "--state-out", p("no/such/dir/state.bin")}, "cannot write state"},
        {{in, p("no/such/dir/out.wav")}, "cannot write output"},
        {{in, in}, "would overwrite the input"},
        {{"--impulse", out, "--bands", "125,300"}, "unknown band '300'"},
        {{"--impulse", out, "--plot", p("no/such/dir/ir.png")}, "cannot write plot"},
        {{"--impulse", out, "--report", p("no/such/dir/ir.json")}, "cannot write report"},
        {{"--impulse", out, "--plot", p("ir.jpg")}, "--plot writes PNG"},
        {{"--compare", "Size=20 bogus=1", "Size=90", "--plot", p("c.png")},
         "unknown parameter 'bogus'"},
        {{"--compare", "Size=20 r_Feedback=x", "Size=90", "--plot", p("c.png")},
         "'x' is not a number"},
        {{"--compare", "Size=20", "--plot", p("c.png")}, "--compare expects two or more groups"},
        {{"--compare", "Size=20", "Size=90"}, "--compare needs --plot or --report"},
        {{"--impulse", out, in}, "--impulse renders without an input file"},
        {{"--impulse", out, "--tail", "2"}, "use --seconds with --impulse"},
        {{"--impulse", out, "--seconds", "0"}, "--seconds expects auto or seconds"},
        {{"--impulse", out, "--rate", "100"}, "--rate expects a whole number of Hz"},
        {{in, out, "--rate", "44100"}, "--rate applies to --impulse"},
        {{in, out, "--seconds", "2"}, "--seconds applies to --impulse"},
        {{in, out, "--seed", "1.5"}, "--seed expects a whole number"},
    };
    // Every case runs the renderer anew, so a failure in one cannot leave state for the next; the
    // check after the loop relies on no case having created the named files.
    for (const auto& c : cases)
    {
        const auto result = run(c.args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(result.status, 2);
        // rfind from position 0 can only match at index 0, so this is a prefix test: 0 means the
        // message begins with the program name.
        EXPECT_EQ(result.err.rfind("lumasil-render: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << "got: " << result.err;
        // Exactly one newline in the whole of standard error: a second warning or message line, or
        // a message without its ending newline, fails here.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
            << "not one line: " << result.err;
    }
    // Nothing was written by any of them.
    for (const auto* name : {"out.wav", "c.png", "c-1.wav", "ir.png", "ir.jpg"})
        EXPECT_FALSE(path(name).exists()) << name << " was written by a failed run";
}

TEST_F(RendererTest, ListsParameters)
{
    const auto result = run({"--list-params"});
    ASSERT_EQ(result.status, 0);
    // Trimming drops the final newline, so fromLines gives no empty last line to spoil the count.
    const auto lines = juce::StringArray::fromLines(juce::String(result.out).trim());
    // One line more than there are parameters: the list starts with a line before the first
    // parameter, which is why lowcut is at index 1 rather than 0.
    ASSERT_EQ(lines.size(), static_cast<int>(PatchEngine::ParameterTable::count) + 1) << result.out;
    EXPECT_TRUE(lines[1].startsWith("lowcut"));
    EXPECT_TRUE(lines[20].startsWith("himid_lev"));
    // The line carries the host-facing name in double quotes, the range written as "-18 .. 18",
    // and ends with 10.
    EXPECT_TRUE(lines[20].contains("\"High-mid gain\"") && lines[20].contains("-18 .. 18") &&
                lines[20].endsWith("10"))
        << lines[20];
    // Units from the parameter table.
    const struct
    {
        const char* id;
        const char* unit;
    } units[] = {{"himid_lev", "dB"},
                 {"pre_del", "ms"},
                 {"mix", "%"},
                 {"xover", "Hz"},
                 {"lfo1_rate", "Hz"},
                 {"lowcut", "switch"},
                 {"rt60_param", "s (read-out)"},
                 {"width", "%"},
                 {"freeze", "switch"}};
    for (const auto& u : units)
    {
        bool found = false;
        for (const auto& line : lines)
            if (line.startsWith(juce::String(u.id) + " "))
            {
                found = true;
                // The unit must stand between spaces, as a column of its own; a unit with a space
                // in it, such as "s (read-out)", is matched whole.
                EXPECT_TRUE(line.contains(juce::String(" ") + u.unit + " ")) << line;
            }
        EXPECT_TRUE(found) << u.id << " not listed";
    }
}

// Automation in time: the freeze switched on at 0.2 s changes nothing before that time, and the
// output after it; the width changes the whole render.
TEST_F(RendererTest, WidthAndFreezeAutomatedInTime)
{
    // mix=100 is set for every render here, so the three outputs differ only in the extra
    // arguments.
    const std::vector<std::string> common{p("stereo.wav"), "--tail", "0.5", "--set", "mix=100"};
    auto render = [&](const char* out, std::vector<std::string> extra)
    {
        auto args = common;
        // The output path goes second, straight after the input, and the extra options are added
        // after the common ones.
        args.insert(args.begin() + 1, p(out));
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        return readWav(out).samples;
    };
    const auto plain = render("plain.wav", {});
    const auto frozen = render("frozen.wav", {"--at", "0.2", "Freeze=1"});
    const auto wide = render("wide.wav", {"--set", "Width=150"});
    ASSERT_EQ(plain.getNumSamples(), frozen.getNumSamples());
    // 0.2 s at 48000 Hz is sample 9600, the first sample the --at 0.2 freeze may change.
    const int at = static_cast<int>(0.2 * 48000);
    // Compares against the plain render on both channels over the samples from `from` up to but
    // not including `to`; the first mismatch is enough.
    auto differs = [&](const juce::AudioBuffer<float>& a, int from, int to)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = from; i < to; ++i)
                if (a.getSample(ch, i) != plain.getSample(ch, i))
                    return true;
        return false;
    };
    // Bit-exact equality before the switch point: even a tiny change in the first 9600 samples
    // fails.
    EXPECT_FALSE(differs(frozen, 0, at)) << "the freeze acted before its time";
    EXPECT_TRUE(differs(frozen, at, plain.getNumSamples())) << "the freeze did nothing";
    EXPECT_TRUE(differs(wide, 0, plain.getNumSamples())) << "the width did nothing";
}

// A parameter is set by its identifier or by the name hosts show, quoted where it has spaces, in
// --set, --at and the groups of --compare alike.
TEST_F(RendererTest, ParametersByIdentifierOrName)
{
    const struct
    {
        const char* what;
        // Two spellings of the same settings, which must give byte-identical files.
        std::vector<std::string> byIdentifier, byName;
    } cases[] = {
        {"--set", {"--set", "r_Feedback=70"}, {"--set", "Decay=70"}},
        {"--set, a name with spaces and in another case",
         {"--set", "mix=30", "--set", "bass_mult=1.5"},
         {"--set", "Dry/wet mix=30", "--set", "bass decay MULTIPLIER=1.5"}},
        {"--at", {"--at", "0.05", "pre_del=80"}, {"--at", "0.05", "Pre-delay=80"}},
        {"--set, the width", {"--set", "width=150"}, {"--set", "Width=150"}},
        {"--at, the freeze", {"--at", "0.05", "freeze=1"}, {"--at", "0.05", "Freeze=1"}},
    };
    // Both renders share the input and tail and differ only in how the parameter is named, so
    // equal bytes show the name reached the same parameter with the same value.
    for (const auto& c : cases)
    {
        auto a = std::vector<std::string>{p("stereo.wav"), p("a.wav"), "--tail", "0.2"};
        auto b = std::vector<std::string>{p("stereo.wav"), p("b.wav"), "--tail", "0.2"};
        a.insert(a.end(), c.byIdentifier.begin(), c.byIdentifier.end());
        b.insert(b.end(), c.byName.begin(), c.byName.end());
        ASSERT_EQ(run(a).status, 0) << c.what;
        const auto named = run(b);
        ASSERT_EQ(named.status, 0) << c.what << ": " << named.err;
        EXPECT_EQ(fileBytes("a.wav"), fileBytes("b.wav")) << c.what << " renders otherwise";
    }

    // Within a --compare group, single quotes keep a name with spaces and its value together as
    // one setting.
    const auto compared = run({"--compare", "'Dry/wet mix=30' Decay=70", "mix=30 r_Feedback=70",
                               "--report", p("c.json"), "--seconds", "0.5"});
    ASSERT_EQ(compared.status, 0) << compared.err;
    const auto report = juce::JSON::parse(path("c.json"));
    const auto* groups = report["responses"].getArray();
    ASSERT_TRUE(groups != nullptr && groups->size() == 2) << path("c.json").loadFileAsString();
    // The two groups are compared as JSON text, key by key, so a difference in value, order or
    // form all count.
    for (const char* key : {"settings", "bands", "rt60_param_s"})
        EXPECT_EQ(juce::JSON::toString((*groups)[0][key]), juce::JSON::toString((*groups)[1][key]))
            << "a group by names differs in " << key << " from the same group by identifiers";

    // The opening quote is never closed. The whole error text is checked exactly, including the
    // group echoed inside quotes, which is why two quote marks appear before Dry.
    EXPECT_EQ(run({"--compare", "'Dry/wet mix=30 Size=20", "Size=40", "--report", p("d.json")}).err,
              "lumasil-render: --compare group ''Dry/wet mix=30 Size=20' has an unclosed quote\n");
}

// The manual page is made from --help by help2man: its usage clauses become the SYNOPSIS, one
// line each, and stay out of the description.
TEST_F(RendererTest, ManualPageHasASynopsis)
{
#ifdef _WIN32
    GTEST_SKIP() << "the manual page is made on Linux, from the Linux renderer";
#endif
    const juce::File help2man("/usr/bin/help2man");
    if (!help2man.existsAsFile())
        GTEST_SKIP() << "help2man is not installed (scripts/setup.sh installs it)";
    // help2man reads usage clauses from --help in the form "Usage: prog ..." followed by lines "
    // or:  prog ...".
    const auto help = juce::StringArray::fromLines(juce::String(run({"--help"}).out));
    int clauses = 0;
    for (const auto& line : help)
        clauses +=
            line.startsWith("Usage: lumasil-render ") || line.startsWith("  or:  lumasil-render ");
    EXPECT_GE(clauses, 5) << "--help has no usage clauses in the form help2man reads";

    const auto page = path("lumasil-render.1");
    juce::ChildProcess man;
    // help2man runs the program itself with --help; giving --version-string means it does not also
    // need --version.
    ASSERT_TRUE(man.start(juce::StringArray{
        help2man.getFullPathName(), "--no-info", "--version-string=1", "--name=render audio files",
        "--output=" + page.getFullPathName(), LUMASIL_RENDER_PROGRAM}));
    const auto said = man.readAllProcessOutput();
    ASSERT_EQ(man.getExitCode(), 0u) << said;
    const auto text = page.loadFileAsString();
    // The SYNOPSIS is the text after its heading up to the next section heading.
    const auto synopsis = text.fromFirstOccurrenceOf(".SH SYNOPSIS\n", false, false)
                              .upToFirstOccurrenceOf(".SH ", false, false);
    ASSERT_TRUE(synopsis.isNotEmpty()) << "no SYNOPSIS section:\n" << text;
    // The section must open with the program name in bold, index 0.
    EXPECT_EQ(juce::StringArray::fromLines(synopsis).indexOf(".B lumasil-render"), 0) << synopsis;
    int named = 0;
    for (const auto& line : juce::StringArray::fromLines(synopsis))
        named += line == ".B lumasil-render";
    // One bold program name per usage clause; fewer means help2man merged or dropped a clause.
    EXPECT_EQ(named, clauses) << "a usage clause is missing from the SYNOPSIS:\n" << synopsis;
    // Only the text after the DESCRIPTION heading is searched; the usage clauses must not be
    // repeated there.
    EXPECT_FALSE(text.fromFirstOccurrenceOf(".SH DESCRIPTION", false, false).contains("Usage:"))
        << "the usage clauses also stand in the description";
}

// --help has a line for every option, each with its default (or none) and an example.
TEST_F(RendererTest, HelpExplainsEveryOptionOnOneLine)
{
    const auto result = run({"--help"});
    ASSERT_EQ(result.status, 0);
    const auto lines = juce::StringArray::fromLines(juce::String(result.out));
    for (const char* option :
         {"--set", "--at", "--block", "--tail", "--bits", "--seed", "--rt60-out", "--state-in",
          "--state-out", "--impulse", "--rate", "--seconds", "--plot", "--report", "--bands",
          "--compare", "--list-params", "--help"})
    {
        int count = 0;
        for (const auto& line : lines)
            if (line.trimStart().startsWith(juce::String(option) + " ") ||
                line.trimStart().startsWith(juce::String(option) + ","))
            {
                ++count;
                EXPECT_TRUE(line.contains("e.g. " + juce::String(option))) << line;
                // These two take no value, so they have no default to state; every other option's
                // line must name one.
                if (juce::String(option) != "--list-params" && juce::String(option) != "--help")
                {
                    EXPECT_TRUE(line.contains("default")) << line;
                }
            }
        // Exactly one: no line for an option fails, and so does a second line starting with it.
        EXPECT_EQ(count, 1) << option << " is not explained on one line of its own";
    }
}
