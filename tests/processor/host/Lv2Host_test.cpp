// The LV2 build as Ardour drives it, through lilv: Ardour runs a plug-in once with scratch
// buffers when it creates it and again while it restores a session (its output atom port then has
// a buffer of 8 bytes), keeps the parameters as control port values, saves them with the
// plug-in's state and restores both. JUCE's own LV2 host does none of the throw-away runs.
#include "patch/ParameterTable.h"

#include <juce_data_structures/juce_data_structures.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using PatchEngine::ParameterDescription;
using PatchEngine::ParameterTable;
using PatchEngine::Unit;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// The JUCE wrapper's state property: the processor's state block in base64.
const std::string stateKey = std::string(LUMASIL_LV2_URI) + ":StateString";

std::string bundlePath()
{
    // Another build of the plug-in can be checked with the same host.
    if (const char* other = std::getenv("LUMASIL_LV2_BUNDLE"))
        return other;
    return LUMASIL_LV2_BUNDLE;
}

class UridMap
{
public:
    LV2_URID map(const char* uri)
    {
        const auto found = ids.find(uri);
        if (found != ids.end())
            return found->second;
        uris.emplace_back(uri);
        return ids[uri] = static_cast<LV2_URID>(uris.size());
    }
    const char* unmap(LV2_URID id) const
    {
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature{this, [](LV2_URID_Map_Handle h, const char* uri)
                            { return static_cast<UridMap*>(h)->map(uri); }};
    LV2_URID_Unmap unmapFeature{this, [](LV2_URID_Unmap_Handle h, LV2_URID id)
                                { return static_cast<UridMap*>(h)->unmap(id); }};

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

// The world, the plug-in and the host's features, shared by every instance of a test.
struct Lv2World
{
    Lv2World()
    {
        lilv_world_load_all(world); // the LV2 specifications, for units and presets
        LilvNode* bundle = lilv_new_file_uri(world, nullptr, (bundlePath() + "/").c_str());
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = lilv_new_uri(world, LUMASIL_LV2_URI);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
        options[0] = {LV2_OPTIONS_INSTANCE,
                      0,
                      urids.map(LV2_BUF_SIZE__maxBlockLength),
                      sizeof(maxBlock),
                      urids.map(LV2_ATOM__Int),
                      &maxBlock};
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    }
    ~Lv2World()
    {
        nodes.clear();
        lilv_world_free(world);
    }

    const LV2_Feature* const* features() { return featureList; }
    LilvNode* node(const char* uri) { return nodes.emplace_back(lilv_new_uri(world, uri)).get(); }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    UridMap urids;
    int32_t maxBlock = blockSize;
    LV2_Options_Option options[2];
    LV2_Feature mapFeature{LV2_URID__map, &urids.mapFeature};
    LV2_Feature unmapFeature{LV2_URID__unmap, &urids.unmapFeature};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* featureList[5] = {&mapFeature, &unmapFeature, &optionsFeature,
                                         &boundedFeature, nullptr};
    struct FreeNode
    {
        void operator()(LilvNode* n) const { lilv_node_free(n); }
    };
    std::vector<std::unique_ptr<LilvNode, FreeNode>> nodes;
};

// One instance with its buffers, driven as Ardour drives it.
class HostedInstance
{
public:
    explicit HostedInstance(Lv2World& w) : lv2(w)
    {
        instance = lilv_plugin_instantiate(lv2.plugin, sampleRate, lv2.features());
        if (instance == nullptr)
            return;
        const auto count = lilv_plugin_get_num_ports(lv2.plugin);
        controls.resize(count, 0.0f);
        std::vector<float> defaults(count);
        lilv_plugin_get_port_ranges_float(lv2.plugin, nullptr, nullptr, defaults.data());
        auto* audio = lv2.node(LV2_CORE__AudioPort);
        auto* control = lv2.node(LV2_CORE__ControlPort);
        auto* atom = lv2.node(LV2_ATOM__AtomPort);
        auto* input = lv2.node(LV2_CORE__InputPort);
        for (uint32_t i = 0; i < count; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(lv2.plugin, i);
            const bool isInput = lilv_port_is_a(lv2.plugin, port, input);
            if (lilv_port_is_a(lv2.plugin, port, audio))
            {
                auto& buffer = audioBuffers.emplace_back(blockSize, 0.0f);
                (isInput ? audioIn : audioOut).push_back(buffer.data());
                lilv_instance_connect_port(instance, i, buffer.data());
            }
            else if (lilv_port_is_a(lv2.plugin, port, control))
            {
                controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
                symbols[lilv_node_as_string(lilv_port_get_symbol(lv2.plugin, port))] = i;
                lilv_instance_connect_port(instance, i, &controls[i]);
            }
            else if (lilv_port_is_a(lv2.plugin, port, atom))
            {
                (isInput ? atomIn : atomOut) = i;
            }
        }
        lilv_instance_activate(instance);
    }

    ~HostedInstance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }

    bool valid() const { return instance != nullptr; }

    // A block of `input` (both channels), with an output atom buffer of `atomCapacity` bytes.
    void run(const float* input = nullptr, std::size_t atomCapacity = 65536)
    {
        LV2_Atom_Sequence in{{sizeof(LV2_Atom_Sequence_Body), lv2.urids.map(LV2_ATOM__Sequence)},
                             {0, 0}};
        std::vector<std::uint64_t> out((atomCapacity + 7) / 8 + 1, 0);
        auto* outAtom = reinterpret_cast<LV2_Atom*>(out.data());
        outAtom->size = static_cast<uint32_t>(atomCapacity);
        outAtom->type = lv2.urids.map(LV2_ATOM__Chunk);
        lilv_instance_connect_port(instance, atomIn, &in);
        lilv_instance_connect_port(instance, atomOut, out.data());
        for (auto* channel : audioIn)
            for (int i = 0; i < blockSize; ++i)
                channel[i] = input != nullptr ? input[i] : 0.0f;
        lilv_instance_run(instance, blockSize);
    }

    // The run Ardour makes with scratch buffers when it creates a plug-in or restores a session.
    void throwAwayRun() { run(nullptr, 8); }

    float& port(const char* symbol)
    {
        if (symbols.count(symbol) == 0)
        {
            ADD_FAILURE() << "the host has no control port " << symbol;
            return scratch;
        }
        return controls[symbols.at(symbol)];
    }
    bool hasPort(const char* symbol) const { return symbols.count(symbol) != 0; }

    // The state with the port values, saved to text as a session file holds it.
    std::string save()
    {
        LilvState* state = lilv_state_new_from_instance(
            lv2.plugin, instance, &lv2.urids.mapFeature, nullptr, nullptr, nullptr, nullptr,
            getPortValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, lv2.features());
        char* text = lilv_state_to_string(lv2.world, &lv2.urids.mapFeature, &lv2.urids.unmapFeature,
                                          state, "urn:lumasil:session", nullptr);
        std::string result = text != nullptr ? text : "";
        lilv_free(text);
        lilv_state_free(state);
        return result;
    }

    // Restores a saved state; with `ports`, also its port values, as a session restore does.
    void restore(const std::string& saved, bool ports)
    {
        LilvState* state =
            lilv_state_new_from_string(lv2.world, &lv2.urids.mapFeature, saved.c_str());
        ASSERT_NE(state, nullptr) << "the saved state does not read back";
        restore(state, ports);
        lilv_state_free(state);
    }

    void restore(const LilvState* state, bool ports)
    {
        lilv_state_restore(state, instance, ports ? setPortValue : nullptr, this, 0,
                           lv2.features());
    }

    // The parameter values in the plug-in's own state, by identifier.
    std::map<std::string, double> pluginValues()
    {
        std::string stored;
        const auto* iface = static_cast<const LV2_State_Interface*>(
            lilv_instance_get_extension_data(instance, LV2_STATE__interface));
        const LV2_URID key = lv2.urids.map(stateKey.c_str());
        struct Capture
        {
            LV2_URID key;
            std::string* text;
        } capture{key, &stored};
        iface->save(
            lilv_instance_get_handle(instance),
            [](LV2_State_Handle handle, uint32_t k, const void* value, size_t size, uint32_t,
               uint32_t)
            {
                auto* c = static_cast<Capture*>(handle);
                if (k == c->key)
                    c->text->assign(static_cast<const char*>(value),
                                    strnlen(static_cast<const char*>(value), size));
                return LV2_STATE_SUCCESS;
            },
            &capture, LV2_STATE_IS_POD, lv2.features());
        juce::MemoryBlock block;
        block.fromBase64Encoding(stored);
        const auto tree = juce::ValueTree::readFromData(block.getData(), block.getSize());
        std::map<std::string, double> values;
        for (const auto& child : tree)
            if (child.hasType("PARAM"))
                values[child["id"].toString().toStdString()] = child["value"];
        return values;
    }

    // Renders blocks of a decaying tone; returns the left output.
    std::vector<float> render(int blocks)
    {
        std::vector<float> out;
        std::vector<float> input(blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const double t = (b * blockSize + i) / sampleRate;
                input[static_cast<std::size_t>(i)] =
                    static_cast<float>(0.3 * std::sin(2 * M_PI * 440.0 * t) * std::exp(-6.0 * t));
            }
            run(input.data());
            out.insert(out.end(), audioOut[0], audioOut[0] + blockSize);
        }
        return out;
    }

private:
    static const void* getPortValue(const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& host = *static_cast<HostedInstance*>(self);
        *size = sizeof(float);
        *type = host.lv2.urids.map(LV2_ATOM__Float);
        return &host.controls.at(host.symbols.at(symbol));
    }

    static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size,
                             uint32_t type)
    {
        auto& host = *static_cast<HostedInstance*>(self);
        if (host.symbols.count(symbol) == 0 || size != sizeof(float) ||
            type != host.lv2.urids.map(LV2_ATOM__Float))
            return;
        std::memcpy(&host.controls[host.symbols.at(symbol)], value, sizeof(float));
    }

    Lv2World& lv2;
    LilvInstance* instance = nullptr;
    std::vector<float> controls;
    std::map<std::string, uint32_t> symbols;
    std::vector<std::vector<float>> audioBuffers;
    std::vector<float*> audioIn, audioOut;
    uint32_t atomIn = 0, atomOut = 0;
    float scratch = 0.0f;
};

// What a user sets before saving: every input away from its default, the mix at 65 % (the value
// a reopened Ardour session lost), values off the 0.01 steps of earlier versions.
struct Setting
{
    ParameterTable::Index parameter;
    float value;
};
const Setting userSettings[] = {
    {ParameterTable::lowCutFrequency, 85.9319f},
    {ParameterTable::outputLevel, -12.5f},
    {ParameterTable::inputLevel, 7.25f},
    {ParameterTable::decay, 72.3333f},
    {ParameterTable::tankInputGain, 41.0f},
    {ParameterTable::modulationRate, 1.116300f},
    {ParameterTable::damping, 33.0f},
    {ParameterTable::earlyShape, 7.5f},
    {ParameterTable::mix, 65.0f},
    {ParameterTable::preDelay, 37.123f},
    {ParameterTable::size, 81.0f},
    {ParameterTable::highMidFrequency, 3333.3f},
    {ParameterTable::highCutFrequency, 11025.5f},
    {ParameterTable::modulationDepth, 0.9128f},
    {ParameterTable::bassCrossover, 612.34f},
    {ParameterTable::bassMultiplier, 1.37f},
    {ParameterTable::highMidQ, 1.6262f},
    {ParameterTable::highMidGain, -4.4f},
};

const ParameterDescription& row(ParameterTable::Index index)
{
    return ParameterTable::row(index);
}

// Sets the user's settings on the host's ports; returns them by identifier.
std::map<std::string, float> setUserSettings(HostedInstance& host)
{
    std::map<std::string, float> set;
    for (const auto& s : userSettings)
        set[row(s.parameter).id] = host.port(row(s.parameter).id) = s.value;
    return set;
}

// A difference on the host's scale: the share of the range.
double normalisedGap(const ParameterDescription& r, double a, double b)
{
    return std::abs(a - b) / (r.max - r.min);
}

class Lv2Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(lv2.plugin, nullptr)
            << "no plug-in " << LUMASIL_LV2_URI << " in " << bundlePath();
    }

    // Every input port and the plug-in's own state hold `expected` (by identifier).
    void expectPortsAndStateHold(HostedInstance& host, const std::map<std::string, float>& expected,
                                 const char* when)
    {
        const auto state = host.pluginValues();
        for (const auto& r : ParameterTable::rows)
        {
            if (r.isReadOut())
                continue;
            SCOPED_TRACE(std::string(when) + ", " + r.id);
            ASSERT_TRUE(host.hasPort(r.id)) << "no control port for the parameter";
            const auto wanted = expected.count(r.id) != 0 ? expected.at(r.id) : host.port(r.id);
            EXPECT_LE(normalisedGap(r, host.port(r.id), wanted), 1e-6)
                << "the host's port holds " << host.port(r.id) << ", not " << wanted;
            ASSERT_EQ(state.count(r.id), 1u) << "missing from the plug-in's state";
            EXPECT_LE(normalisedGap(r, state.at(r.id), wanted), 1e-6)
                << "the plug-in holds " << state.at(r.id) << " where the host has " << wanted;
        }
    }

    // A saved session into a fresh instance, as Ardour reopens one: a throw-away run, the state
    // with its port values, another throw-away run, then a real one.
    static void reopen(HostedInstance& host, const std::string& saved)
    {
        host.throwAwayRun();
        host.restore(saved, true);
        host.throwAwayRun();
        host.run();
    }

    std::map<std::string, float> defaults() const
    {
        std::map<std::string, float> values;
        for (const auto& r : ParameterTable::rows)
            values[r.id] = static_cast<float>(r.host.defaultValue);
        return values;
    }

    Lv2World lv2;
};

// The description a host reads: one control port per parameter, named, ranged and with units as
// the table says, the editor's label as the short name, and the read-out an output.
TEST_F(Lv2Host, PortsAreDescribedByTheParameterTable)
{
    const std::map<Unit, const char*> lv2Units = {
        {Unit::hertz, LV2_UNITS__hz},        {Unit::percent, LV2_UNITS__pc},
        {Unit::milliseconds, LV2_UNITS__ms}, {Unit::seconds, LV2_UNITS__s},
        {Unit::decibels, LV2_UNITS__db},     {Unit::factor, LV2_UNITS__coef},
    };
    auto* unitProperty = lv2.node(LV2_UNITS__unit);
    auto* shortName = lv2.node(LV2_CORE_PREFIX "shortName");
    auto* toggled = lv2.node(LV2_CORE__toggled);
    auto* output = lv2.node(LV2_CORE__OutputPort);
    auto* control = lv2.node(LV2_CORE__ControlPort);
    uint32_t previous = 0;
    for (const auto index : ParameterTable::hostOrder)
    {
        const auto& r = row(index);
        SCOPED_TRACE(r.id);
        LilvNode* symbol = lilv_new_string(lv2.world, r.id);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(lv2.plugin, symbol);
        lilv_node_free(symbol);
        ASSERT_NE(port, nullptr) << "no port with the parameter's identifier as its symbol";
        EXPECT_TRUE(lilv_port_is_a(lv2.plugin, port, control));
        const uint32_t position = lilv_port_get_index(lv2.plugin, port);
        EXPECT_GT(position, previous) << "ports out of the host order";
        previous = position;
        EXPECT_EQ(lilv_port_is_a(lv2.plugin, port, output), r.isReadOut());

        LilvNode* name = lilv_port_get_name(lv2.plugin, port);
        EXPECT_STREQ(lilv_node_as_string(name), r.host.name);
        lilv_node_free(name);
        LilvNodes* shortNames = lilv_port_get_value(lv2.plugin, port, shortName);
        ASSERT_EQ(lilv_nodes_size(shortNames), 1u);
        EXPECT_STREQ(lilv_node_as_string(lilv_nodes_get_first(shortNames)), r.host.editorLabel)
            << "the short name is not the editor's label";
        lilv_nodes_free(shortNames);

        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(lv2.plugin, port, &def, &min, &max);
        EXPECT_DOUBLE_EQ(lilv_node_as_float(min), static_cast<float>(r.min));
        EXPECT_DOUBLE_EQ(lilv_node_as_float(max), static_cast<float>(r.max));
        EXPECT_NEAR(lilv_node_as_float(def), r.host.defaultValue, 1e-6 * (r.max - r.min));
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);

        EXPECT_EQ(lilv_port_has_property(lv2.plugin, port, toggled), r.isSwitch());
        LilvNodes* units = lilv_port_get_value(lv2.plugin, port, unitProperty);
        const auto unit = lv2Units.find(r.host.unit);
        if (unit == lv2Units.end())
        {
            EXPECT_EQ(lilv_nodes_size(units), 0u) << "a unit for a plain number";
        }
        else
        {
            ASSERT_EQ(lilv_nodes_size(units), 1u) << "no unit";
            EXPECT_STREQ(lilv_node_as_uri(lilv_nodes_get_first(units)), unit->second);
        }
        lilv_nodes_free(units);
    }
}

// Inserted into a session: after the throw-away run the host shows the defaults, the plug-in
// holds them, and the read-out port reports a decay once the plug-in has run.
TEST_F(Lv2Host, InsertedPluginShowsItsValues)
{
    HostedInstance host(lv2);
    ASSERT_TRUE(host.valid());
    host.throwAwayRun();
    host.run();
    expectPortsAndStateHold(host, defaults(), "after inserting");
    host.render(40);
    const float readOut = host.port(row(ParameterTable::decayReadout).id);
    EXPECT_GT(readOut, 1.0f) << "the read-out port shows no decay";
    EXPECT_LT(readOut, 20.0f);
}

// A session saved and reopened: the new instance runs once with scratch buffers, then gets the
// saved state and port values. Ports, the plug-in's state and the sound all agree with what the
// user set, and a host that seeds an automation lane from its port (Touch or Latch) seeds it with
// the value the plug-in plays.
TEST_F(Lv2Host, ReopenedSessionGivesBackWhatTheUserSet)
{
    std::map<std::string, float> set;
    std::string saved;
    {
        HostedInstance first(lv2);
        ASSERT_TRUE(first.valid());
        first.throwAwayRun();
        first.run();
        set = setUserSettings(first);
        first.run();
        expectPortsAndStateHold(first, set, "after setting the ports");
        saved = first.save();
    }

    HostedInstance reopened(lv2);
    ASSERT_TRUE(reopened.valid());
    reopen(reopened, saved);
    expectPortsAndStateHold(reopened, set, "after reopening");

    // The same settings made on a fresh instance's ports must sound the same.
    HostedInstance reference(lv2);
    ASSERT_TRUE(reference.valid());
    reference.throwAwayRun();
    setUserSettings(reference);
    reference.throwAwayRun();
    reference.run();
    const auto heard = reopened.render(60);
    const auto expected = reference.render(60);
    float peak = 0.0f, difference = 0.0f;
    for (std::size_t i = 0; i < heard.size(); ++i)
    {
        peak = std::max(peak, std::abs(expected[i]));
        difference = std::max(difference, std::abs(heard[i] - expected[i]));
    }
    EXPECT_GT(peak, 0.01f) << "no sound to compare";
    EXPECT_LE(difference, 1e-4f * peak) << "the reopened session sounds other than its settings";
}

// A session saved in Ardour's way by version 1.2, before Width and Freeze (ports and state, the
// user's settings made on the ports): reopened into a fresh instance, the new parameters stand at
// their defaults, in the ports and in the plug-in, and everything else as saved.
TEST_F(Lv2Host, SessionOfVersion12OpensWithTheNewParametersAtTheirDefaults)
{
    std::ifstream file(LUMASIL_SESSIONS_DIR "/lumasil-1.2-lv2-session.ttl");
    const std::string saved((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    ASSERT_FALSE(saved.empty()) << "no session file";
    HostedInstance reopened(lv2);
    ASSERT_TRUE(reopened.valid());
    reopen(reopened, saved);
    auto expected = defaults();
    for (const auto& s : userSettings)
        expected[row(s.parameter).id] = s.value;
    expectPortsAndStateHold(reopened, expected, "after reopening a session of 1.2");
}

// A host that restores only the plug-in's state and leaves its ports where they were must not
// have the ports undo the restore: unchanged ports are not host changes.
TEST_F(Lv2Host, StateRestoredAloneIsNotUndoneByUntouchedPorts)
{
    std::string saved;
    std::map<std::string, float> set;
    {
        HostedInstance first(lv2);
        ASSERT_TRUE(first.valid());
        first.throwAwayRun();
        set = setUserSettings(first);
        first.run();
        saved = first.save();
    }
    HostedInstance other(lv2);
    ASSERT_TRUE(other.valid());
    other.throwAwayRun();
    other.restore(saved, false);
    other.run();
    other.run();
    const auto state = other.pluginValues();
    for (const auto& [id, value] : set)
    {
        const auto& r = ParameterTable::row(ParameterTable::find(id));
        EXPECT_LE(normalisedGap(r, state.at(id), value), 1e-6)
            << id << ": the restored " << value << " became " << state.at(id);
    }
}

// Applying a preset sets the ports (as every LV2 host applies presets) and the plug-in follows;
// a preset leaves the levels and the mix alone.
TEST_F(Lv2Host, PresetMovesThePortsAndThePluginFollows)
{
    auto* presetClass = lv2.node(LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related(lv2.plugin, presetClass);
    ASSERT_GT(lilv_nodes_size(presets), 0u) << "no presets";
    const LilvNode* presetUri = lilv_nodes_get_first(presets);
    lilv_world_load_resource(lv2.world, presetUri);
    LilvState* preset = lilv_state_new_from_world(lv2.world, &lv2.urids.mapFeature, presetUri);
    lilv_nodes_free(presets);
    ASSERT_NE(preset, nullptr);

    HostedInstance host(lv2);
    ASSERT_TRUE(host.valid());
    host.throwAwayRun();
    auto before = setUserSettings(host);
    host.run();

    std::map<std::string, float> inPreset;
    lilv_state_emit_port_values(
        preset,
        [](const char* symbol, void* values, const void* value, uint32_t size, uint32_t)
        {
            if (size == sizeof(float))
                (*static_cast<std::map<std::string, float>*>(values))[symbol] =
                    *static_cast<const float*>(value);
        },
        &inPreset);
    std::map<std::string, float> expected;
    for (const auto& r : ParameterTable::rows)
    {
        if (r.isReadOut())
            continue;
        const bool stored = inPreset.count(r.id) != 0;
        EXPECT_EQ(stored, r.setByPresets())
            << r.id << (stored ? ": a preset must leave it alone" : " is missing from the preset");
        expected[r.id] = stored ? inPreset[r.id] : before[r.id];
    }
    host.restore(preset, true);
    lilv_state_free(preset);
    host.run();
    expectPortsAndStateHold(host, expected, "after the preset");
}
} // namespace
