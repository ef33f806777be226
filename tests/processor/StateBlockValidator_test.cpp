/*
 * Checks StateBlockValidator::treeLength, which reports how many leading bytes of a block form one
 * serialised value tree, or refuses the block. Small helpers build such trees byte by byte:
 * terminated strings for names, the framework's compressed integers for counts and sizes, and
 * chains of nested children or arrays to probe the depth limit. A tree the framework writes itself
 * must be measured exactly, even with bytes after it. Each damaged case must be refused, and a
 * processor handed a refused block must keep its parameter value.
 */
#include "processor/StateBlockValidator.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Takes the left side by value, so each sum is a fresh copy and chains like head + one + text("v")
// build a block from left to right.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(const std::string& s) // with its terminator
{
    Bytes b(s.begin(), s.end());
    // The zero byte ends the name, so text("") is that byte alone, which the validator must refuse
    // as an empty type or property name.
    b.push_back(0);
    return b;
}

// The framework's compressed integer with four value bytes.
Bytes compressed(std::uint32_t magnitude, bool negative = false)
{
    // The first byte holds the number of value bytes, 4, with 0x80 added for a negative sign, and
    // the value follows low byte first: compressed(6) is {4, 6, 0, 0, 0} and compressed(3, true)
    // is {0x84, 3, 0, 0, 0}.
    return {static_cast<std::uint8_t>(4 | (negative ? 0x80 : 0)),
            static_cast<std::uint8_t>(magnitude), static_cast<std::uint8_t>(magnitude >> 8),
            static_cast<std::uint8_t>(magnitude >> 16), static_cast<std::uint8_t>(magnitude >> 24)};
}

const Bytes none = {0};   // a zero count
const Bytes one = {1, 1}; // a count of one

Bytes nestedChildren(int depth)
{
    // Each level is a node of type "c" with no properties and one child.
    Bytes b = text("c") + none + one;
    Bytes all;
    for (int i = 0; i < depth; ++i)
        all = all + b;
    // The chain ends in a leaf with neither properties nor children, so depth 2 gives c, c, c:
    // three nodes in all.
    return all + text("c") + none + none;
}

Bytes nestedArrays(int depth)
{
    // Each level: size, array marker, one element; sizes computed from the inside out.
    Bytes inner = one + Bytes{9}; // an undefined value
    for (int i = 0; i < depth; ++i)
    {
        Bytes level = Bytes{7} + one + inner;
        // The prefix counts the marker, the count and the inner element: at depth 1 the level is
        // {7, 1, 1, 1, 1, 9}, six bytes long, and gains the prefix {4, 6, 0, 0, 0}.
        inner = compressed(static_cast<std::uint32_t>(level.size())) + level;
    }
    // The arrays become the value of the single property "a" of a root "P" that has no children.
    return text("P") + one + text("a") + inner + none;
}

std::size_t serialisedSize(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return out.getDataSize();
}
} // namespace

// Whatever the framework writes is accepted, and the reported length is exactly the tree's.
TEST(StateBlockValidator, AcceptsEveryValueKindTheFrameworkWrites)
{
    juce::ValueTree root("Parameters");
    root.setProperty("int", 42, nullptr);
    root.setProperty("int64", juce::int64(1) << 40, nullptr);
    root.setProperty("double", -2.5, nullptr);
    root.setProperty("true", true, nullptr);
    root.setProperty("false", false, nullptr);
    root.setProperty("string", "a text with ümlauts", nullptr);
    root.setProperty("empty", juce::String(), nullptr);
    root.setProperty("binary", juce::var(juce::MemoryBlock("\0\1\2\3", 4)), nullptr);
    juce::Array<juce::var> array{1, "two", juce::Array<juce::var>{3.0, juce::var()}};
    root.setProperty("array", array, nullptr);
    root.setProperty("void", juce::var(), nullptr);
    juce::ValueTree child("PARAM");
    child.setProperty("id", "mix", nullptr);
    child.setProperty("value", 50.0, nullptr);
    child.appendChild(juce::ValueTree("grandchild"), nullptr);
    root.appendChild(child, nullptr);
    root.appendChild(juce::ValueTree("editor"), nullptr);

    juce::MemoryOutputStream out;
    root.writeToStream(out);
    // The length is taken before the two integers are added, which stand for the size pair that
    // follows the tree.
    const auto size = out.getDataSize();
    out.writeInt(640);
    out.writeInt(280);
    // Even with the pair attached, the tree's own length must come back, not the buffer's.
    EXPECT_EQ(StateBlockValidator::treeLength(out.getData(), out.getDataSize()), size);
    EXPECT_EQ(StateBlockValidator::treeLength(out.getData(), size), size)
        << "without the size pair";
    // Writing the same tree again gives the same length, so the measured size is not a product of
    // this one stream.
    EXPECT_EQ(serialisedSize(root), size);
}

// Hostile or damaged structures are refused before the framework's reader sees them, also by
// the processor, which then changes nothing.
TEST(StateBlockValidator, RefusesDamagedStructures)
{
    const Bytes head = text("Parameters");
    // Each case carries a name, which is printed if that block is accepted.
    const struct
    {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"2^31-1 properties", head + compressed(0x7fffffff)},
        {"2^31-1 children", head + none + compressed(0x7fffffff)},
        {"2^31 children (reads as INT_MIN)", head + none + compressed(0x80000000u)},
        {"negative property count", head + compressed(3, true)},
        {"negated INT_MIN", head + compressed(0x80000000u, true)},
        {"negative child count", head + none + compressed(1, true)},
        {"compressed int of five bytes", head + Bytes{5, 1, 0, 0, 0, 0} + none},
        {"unterminated type", Bytes{'P', 'a', 'r'}},
        {"empty type", text("") + none + none},
        {"unterminated property name", head + one + Bytes{'i', 'd'}},
        {"empty property name", head + one + text("") + Bytes{1, 2} + none},
        {"property without value", head + one + text("id")},
        {"binary value claiming 2 GB", head + one + text("v") + compressed(0x7fffffff) + Bytes{8}},
        {"string longer than the block",
         head + one + text("v") + Bytes{1, 40, 5} + text("x") + none},
        {"int value of wrong size", head + one + text("v") + Bytes{1, 3, 1, 0, 0} + none},
        {"int value cut short", head + one + text("v") + Bytes{1, 5, 1, 0, 0}},
        {"unknown value marker", head + one + text("v") + Bytes{1, 1, 42} + none},
        {"array claiming 2^31-1 elements",
         head + one + text("v") + Bytes{1, 6, 7} + compressed(0x7fffffff) + none},
        {"array size not matching its content",
         head + one + text("v") + Bytes{1, 5, 7, 1, 1, 0} + none},
        {"children nested too deep", nestedChildren(StateBlockValidator::maxDepth + 1)},
        {"arrays nested too deep", nestedArrays(StateBlockValidator::maxDepth + 1)},
        {"second child missing", head + none + Bytes{1, 2} + text("PARAM") + none + none},
    };

    // EXPECT_FALSE passes only when treeLength's result converts to false.
    for (const auto& c : cases)
        EXPECT_FALSE(StateBlockValidator::treeLength(c.bytes.data(), c.bytes.size()))
            << "accepted: " << c.name;

    // The same depths one level shallower are fine.
    const auto children = nestedChildren(StateBlockValidator::maxDepth - 1);
    // A chain within the limit must be measured right up to its last byte.
    EXPECT_EQ(StateBlockValidator::treeLength(children.data(), children.size()), children.size());
    const auto arrays = nestedArrays(StateBlockValidator::maxDepth - 2);
    EXPECT_EQ(StateBlockValidator::treeLength(arrays.data(), arrays.size()), arrays.size());
}

class StateBlockValidatorInProcessor : public ProcessorFixture
{
};

TEST_F(StateBlockValidatorInProcessor, HostileCountsAreRefusedAtOnce)
{
    const Bytes head = text("Parameters");
    const Bytes blocks[] = {
        head + compressed(0x7fffffff) + Bytes(8, 0),
        head + none + compressed(0x7fffffff) + Bytes(8, 0),
        head + one + text("v") + compressed(0x7fffffff) + Bytes{8},
    };
    auto processor = makeProcessor();
    // mix starts at 80, so a block that got through and changed the state would show up as a
    // different value.
    setHostValue(*processor, "mix", 80.0f);
    for (const auto& block : blocks)
    {
        // Each block is passed as raw bytes, just as a host would pass it, and goes through the
        // processor's own restore path.
        processor->setStateInformation(block.data(), static_cast<int>(block.size()));
        EXPECT_FLOAT_EQ(hostValue(*processor, "mix"), 80.0f) << "a hostile block changed the state";
    }
}
