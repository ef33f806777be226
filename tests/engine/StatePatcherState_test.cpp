/*
 * Checks PatcherState and its dummy forms through their public calls. The first add of a key wins,
 * yet moved-in objects are still taken from the caller. Typed reads throw std::bad_variant_access
 * on a kind mismatch. A non-const read of a missing key leaves an Empty entry, while const lookups
 * throw instead of inserting. Other tests cover key hashing and case, copying of text and lists,
 * reuse and replacement of sub-states, single ownership of external objects, and the dummies that
 * store nothing.
 */
#include "engine/ExternalModule.h"
#include "engine/WithoutParameters.h"
#include "engine/state/DummyPreset.h"
#include "engine/state/PatcherState.h"
#include "engine/state/PatcherStateDummy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace PatchEngine
{
namespace
{

// The rule holds whether the repeated add has the same kind or another.
TEST(StatePatcherState, AddNeverReplacesAnExistingEntry)
{
    PatcherState state;
    state.add("value", 1.0);
    state.add("value", 2.0);
    EXPECT_EQ(state.getDouble("value"), 1.0) << "a second add overwrote the first value";

    // Another kind under the same key is refused as well: the kind stays.
    state.add("value", 3.0f);
    // getFloat throws because the entry still holds the first double.
    EXPECT_THROW(state.getFloat("value"), std::bad_variant_access)
        << "an add of another kind replaced the entry";

    state.add("name", "first");
    state.add("name", "second");
    EXPECT_STREQ(state.getString("name"), "first");
}

// An rvalue add always moves from its argument; if the key is taken, the moved value is discarded.
TEST(StatePatcherState, MovedInObjectsAreTakenEvenWhenTheKeyExists)
{
    PatcherState state;
    const std::uint8_t bytes[] = {1, 2, 3};
    SerializedBuffer first(bytes, sizeof bytes);
    SerializedBuffer second(bytes, 2);

    state.add("blob", std::move(first));
    state.add("blob", std::move(second));

    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(second.empty()) << "a refused buffer must still be taken from the caller";
    // Three bytes shows the first buffer is the one kept; the refused one had two.
    EXPECT_EQ(state.getBuffer("blob").size(), 3u) << "the refused buffer replaced the stored one";
}

// Each kind can be read back only by its own reader; every other reader throws.
TEST(StatePatcherState, TypedReadsAcceptOnlyTheStoredKind)
{
    // Only the address of signal is stored, so it must outlive the cases that use it.
    double signal = 0;
    // Each case stores one kind under "k", reads it back with the matching reader, and tries one
    // reader of another kind.
    struct Case
    {
        const char* what;
        std::function<void(PatcherState&)> store;
        std::function<bool(PatcherState&)> readBack;
        std::function<void(PatcherState&)> wrongReader;
    };
    const std::vector<Case> cases = {
        {"float read as double", [](PatcherState& s) { s.add("k", 0.5f); },
         [](PatcherState& s) { return s.getFloat("k") == 0.5f; },
         [](PatcherState& s) { s.getDouble("k"); }},
        {"double read as float", [](PatcherState& s) { s.add("k", 0.25); },
         [](PatcherState& s) { return s.getDouble("k") == 0.25; },
         [](PatcherState& s) { s.getFloat("k"); }},
        {"int64 read as uint64", [](PatcherState& s) { s.add("k", std::int64_t(-7)); },
         [](PatcherState& s) { return s.getInt("k") == -7; },
         [](PatcherState& s) { s.getUInt64("k"); }},
        {"uint32 read as int64", [](PatcherState& s) { s.add("k", std::uint32_t(7)); },
         [](PatcherState& s) { return s.getUInt32("k") == 7u; },
         [](PatcherState& s) { s.getInt("k"); }},
        {"uint64 read as uint32", [](PatcherState& s) { s.add("k", std::uint64_t(1) << 40); },
         [](PatcherState& s) { return s.getUInt64("k") == (std::uint64_t(1) << 40); },
         [](PatcherState& s) { s.getUInt32("k"); }},
        {"bool read as double", [](PatcherState& s) { s.add("k", true); },
         [](PatcherState& s) { return s.getBool("k"); }, [](PatcherState& s) { s.getDouble("k"); }},
        {"signal read as event target", [&signal](PatcherState& s) { s.add("k", &signal); },
         [&signal](PatcherState& s) { return s.getSignal("k") == &signal; },
         [](PatcherState& s) { s.getEventTarget("k"); }},
        {"text read as list", [](PatcherState& s) { s.add("k", "text"); },
         [](PatcherState& s) { return std::string(s.getString("k")) == "text"; },
         [](PatcherState& s) { s.getList("k"); }},
        {"list read as text",
         [](PatcherState& s) {
             s.add("k", listbase{1, 2});
         },
         [](PatcherState& s) {
             return s.getList("k") == listbase{1, 2};
         },
         [](PatcherState& s) { s.getString("k"); }},
        {"sub-state read as double", [](PatcherState& s) { s.getSubState("k"); },
         [](PatcherState& s) { return s.getSubState("k").isEmpty(); },
         [](PatcherState& s) { s.getDouble("k"); }},
    };

    // A fresh state per case keeps each case's "k" from being refused by an earlier one.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PatcherState state;
        c.store(state);
        // The wrong read comes first, so readBack then shows the failed read left the value
        // intact.
        EXPECT_THROW(c.wrongReader(state), std::bad_variant_access);
        EXPECT_TRUE(c.readBack(state)) << "the value was lost or changed by the failed read";
    }
}

TEST(StatePatcherState, ReadingAMissingKeyThrowsAndLeavesAnEmptyEntry)
{
    PatcherState state;
    ASSERT_TRUE(state.isEmpty());

    // The non-const read inserts an Empty entry for the key and then throws.
    EXPECT_THROW(state.getDouble("missing"), std::bad_variant_access);
    EXPECT_TRUE(state.containsValue("missing"));
    EXPECT_FALSE(state.isEmpty());
    EXPECT_EQ(state.at("missing").getKind(), ValueHolder::Empty);

    // The empty entry occupies the key, so a later add is refused.
    state.add("missing", 1.0);
    EXPECT_THROW(state.getDouble("missing"), std::bad_variant_access);
}

TEST(StatePatcherState, KeysAreCaseSensitiveAndHashLikeMessageTags)
{
    // The expected values fit h = h*65599 + byte: "a" gives 97, and "ab" gives 97*65599 + 98 =
    // 6363201; the empty key gives 0.
    const struct
    {
        const char* key;
        std::size_t hash;
    } hashes[] = {
        {"", 0},
        {"a", 97},
        {"ab", 6363201},
        // Bytes count as signed: 0xFF adds -1, wrapping to the top of 32 bits.
        {"\xff", 0xFFFFFFFFu},
    };
    for (const auto& h : hashes)
        EXPECT_EQ(PatcherState::KeyHash{}(h.key), h.hash) << "hash of \"" << h.key << "\"";

    PatcherState state;
    state.add("Value", 1.0);
    // "Value" and "value" are distinct keys, so the second add is not refused.
    state.add("value", 2.0);
    EXPECT_EQ(state.getDouble("Value"), 1.0);
    EXPECT_EQ(state.getDouble("value"), 2.0);
    EXPECT_EQ(state.size(), 2u);
}

TEST(StatePatcherState, TextAndListAreCopiedIn)
{
    PatcherState state;
    char text[] = "lumasil";
    listbase values{1, 2, 3};
    state.add("text", text);
    state.add("list", values);
    // Changing the caller's array and list after add must not reach the stored copies.
    std::strcpy(text, "changed");
    values[0] = 9;

    EXPECT_STREQ(state.getString("text"), "lumasil");
    listbase copy = state.getList("list");
    EXPECT_EQ(copy, (listbase{1, 2, 3}));
    // Editing the returned list leaves the stored one as it was.
    copy[1] = 7;
    EXPECT_EQ(state.getList("list"), (listbase{1, 2, 3})) << "getList must hand out a copy";
}

TEST(StatePatcherState, GetSubStateCreatesOnceAndReplacesOtherKinds)
{
    PatcherState state;
    state.add("a", 1.5);

    // Asking for a sub-state under a key holding a double replaces the entry with an empty
    // sub-state.
    PatcherStateInterface& sub = state.getSubState("a");
    EXPECT_TRUE(state.containsValue("a"));
    EXPECT_TRUE(sub.isEmpty()) << "the replaced double must not survive in the sub-state";
    EXPECT_THROW(state.getDouble("a"), std::bad_variant_access);

    sub.add("value", 4.0);
    // The same address shows a later lookup reuses the existing sub-state.
    EXPECT_EQ(&state.getSubState("a"), &sub) << "a second lookup made a new sub-state";
    EXPECT_EQ(state.getSubState("a").getDouble("value"), 4.0);

    const PatcherState& readOnly = state;
    EXPECT_EQ(&readOnly.getSubState("a"), &sub);
}

TEST(StatePatcherState, GetSubStateAtKeepsOneStatePerIndex)
{
    PatcherState state;
    state.add("voices", 2.0);

    // Index 2 can be created without index 1; each index gets its own state.
    PatcherStateInterface& first = state.getSubStateAt("voices", 0);
    PatcherStateInterface& third = state.getSubStateAt("voices", 2);
    EXPECT_NE(&first, &third);
    first.add("x", 1.0);
    EXPECT_EQ(&state.getSubStateAt("voices", 0), &first);
    EXPECT_EQ(state.getSubStateAt("voices", 0).getDouble("x"), 1.0);

    // A plain sub-state under the key is replaced by a fresh table.
    state.getSubState("voices");
    EXPECT_TRUE(state.getSubStateAt("voices", 0).isEmpty());
}

TEST(StatePatcherState, ReadOnlyLookupsFindExistingEntriesOnly)
{
    PatcherState state;
    state.add("number", 1.0);
    // Creates the table "table" with only index 1 filled.
    state.getSubStateAt("table", 1);
    const PatcherState& readOnly = state;

    // Const lookups throw out_of_range for a missing key or index, and bad_variant_access for an
    // entry of another kind, including a table asked for as a plain sub-state.
    EXPECT_THROW(readOnly.getSubState("missing"), std::out_of_range);
    EXPECT_THROW(readOnly.getSubState("number"), std::bad_variant_access);
    EXPECT_THROW(readOnly.getSubState("table"), std::bad_variant_access);
    EXPECT_THROW(readOnly.getSubStateAt("missing", 0), std::out_of_range);
    EXPECT_THROW(readOnly.getSubStateAt("table", 0), std::out_of_range);
    EXPECT_THROW(readOnly.getSubStateAt("number", 0), std::bad_variant_access);
    EXPECT_EQ(&readOnly.getSubStateAt("table", 1), &state.getSubStateAt("table", 1));
    EXPECT_FALSE(state.containsValue("missing")) << "a read-only lookup inserted an entry";
}

// Counts its own destruction, so a leak or a double release shows.
class CountedExternal : public WithoutParameters<ExternalBase>
{
public:
    // Keeps a reference to the counter, which must outlive the object.
    explicit CountedExternal(int& destroyed) : destroyed(destroyed) {}
    ~CountedExternal() override { ++destroyed; }

    Index getNumMidiInputPorts() const override { return 0; }
    Index getNumMidiOutputPorts() const override { return 0; }
    Index getNumInputChannels() const override { return 0; }
    Index getNumOutputChannels() const override { return 0; }
    void prepareToProcess(double, Index, bool) override {}
    void process(ConstSampleArray, Index, SampleArray, Index, Index) override {}
    void processMidiEvent(MillisecondTime, int, ConstByteArray, Index) override {}
    void processClockEvent(MillisecondTime, ClockId, bool, ParameterValue) override {}

private:
    int& destroyed;
};

TEST(StatePatcherState, ExternalObjectsAreOwnedOnceAndTakenOut)
{
    int destroyed = 0;
    {
        PatcherState state;
        auto first = makeHolder<ExternalBase>(new CountedExternal(destroyed));
        auto refused = makeHolder<ExternalBase>(new CountedExternal(destroyed));
        ExternalBase* stored = first.get();
        state.add("ext", std::move(first));
        // The refused holder is destroyed right away, which brings the count to 1.
        state.add("ext", std::move(refused));
        EXPECT_FALSE(refused) << "a refused holder must still be taken from the caller";
        EXPECT_EQ(destroyed, 1) << "the refused object leaked";

        // getExternalPtr moves the object out, leaving an empty holder under the key.
        ExternalPtr taken = state.getExternalPtr("ext");
        EXPECT_EQ(taken.get(), stored);
        EXPECT_FALSE(state.getExternalPtr("ext")) << "the entry must keep an empty holder";
        EXPECT_TRUE(state.containsValue("ext"));

        state.add("kept", makeHolder<ExternalBase>(new CountedExternal(destroyed)));
    }
    // Three objects are counted: the refused one, the one taken and destroyed with `taken`, and
    // "kept", destroyed with the state.
    EXPECT_EQ(destroyed, 3) << "every object is released exactly once";
}

TEST(StatePatcherState, DummyPresetIsAnEmptyStateThatSaysSo)
{
    DummyPreset dummy;
    PatcherState real;
    // A DummyPreset reports isDummy and holds nothing; a real state does not report isDummy.
    EXPECT_TRUE(dummy.isDummy());
    EXPECT_TRUE(dummy.isEmpty());
    EXPECT_FALSE(real.isDummy());
}

TEST(StatePatcherStateDummy, StoresNothingAndAnswersEmpty)
{
    PatcherStateDummy dummy;
    double signal = 0;
    // Every add is discarded, and every typed read below returns zero, null or empty instead of
    // throwing.
    dummy.add("d", 1.0);
    dummy.add("t", "text");
    dummy.add("s", &signal);
    dummy.add("l", listbase{1.0});

    EXPECT_TRUE(dummy.isEmpty());
    EXPECT_FALSE(dummy.containsValue("d"));
    EXPECT_EQ(dummy.getDouble("d"), 0.0);
    EXPECT_EQ(dummy.getFloat("d"), 0.0f);
    EXPECT_EQ(dummy.getInt("d"), 0);
    EXPECT_EQ(dummy.getUInt64("d"), 0u);
    EXPECT_FALSE(dummy.getBool("d"));
    EXPECT_STREQ(dummy.getString("t"), "");
    EXPECT_EQ(dummy.getSignal("s"), nullptr);
    EXPECT_EQ(dummy.getEventTarget("s"), nullptr);
    EXPECT_TRUE(dummy.getList("l").empty());
    EXPECT_FALSE(dummy.getExternalPtr("x"));
    EXPECT_EQ(dummy.getDataRef("x").getData(), nullptr);
    EXPECT_TRUE(dummy.getBuffer("x").empty());
    EXPECT_TRUE(dummy.getMultiDataRef("x").dataRefs.empty());

    // Nested lookups stay on the dummy, so a patcher can walk any path into it.
    EXPECT_EQ(&dummy.getSubState("a").getSubStateAt("b", 3), &dummy);
    const PatcherStateDummy& readOnly = dummy;
    EXPECT_EQ(&readOnly.getSubState("a"), &dummy);
}

} // namespace
} // namespace PatchEngine
