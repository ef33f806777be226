// Random and mutated state blocks against the structural check and the framework's reader,
// built with AddressSanitizer and UndefinedBehaviorSanitizer.
#include "processor/StateBlockValidator.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// A tree shaped like the plug-in's state, with every kind of value the format knows.
Bytes baseBlock()
{
    juce::ValueTree root("Parameters");
    const char* ids[] = {"lowcut",   "low_cut",   "post_level", "preq_level", "r_Feedback",
                         "r_InGain", "lfo1_rate", "r_Damp",     "apf_g",      "mix",
                         "pre_del",  "Size",      "himidfq",    "high_cut",   "lfo1_bw",
                         "xover",    "bass_mult", "rt60_param", "himid_qf",   "himid_lev"};
    // The value grows by a factor of 1.7 per parameter (0.25, 0.425, 0.7225, …), so each PARAM
    // holds a distinct double.
    double value = 0.25;
    for (const char* id : ids)
    {
        juce::ValueTree param("PARAM");
        param.setProperty("id", id, nullptr);
        param.setProperty("value", value, nullptr);
        value *= 1.7;
        root.appendChild(param, nullptr);
    }
    juce::ValueTree editor("editor");
    editor.setProperty("width", 900, nullptr);
    editor.setProperty("height", 394, nullptr);
    // 2^40 does not fit in 32 bits, so this property has to be stored as a 64-bit integer.
    editor.setProperty("big", juce::int64(1) << 40, nullptr);
    editor.setProperty("flag", true, nullptr);
    editor.setProperty("blob", juce::var(juce::MemoryBlock("\1\2\3", 3)), nullptr);
    editor.setProperty("list", juce::Array<juce::var>{1, "two", juce::Array<juce::var>{3.5}},
                       nullptr);
    root.appendChild(editor, nullptr);

    juce::MemoryOutputStream out;
    root.writeToStream(out);
    // Two 4-byte ints follow the tree, so the block runs 8 bytes past it and the check has to stop
    // at the tree's own end.
    out.writeInt(900);
    out.writeInt(394);
    auto* data = static_cast<const std::uint8_t*>(out.getData());
    return {data, data + out.getDataSize()};
}

// An accepted block must read back as a valid tree that ends exactly where the check said.
void checkAgainstReader(const Bytes& block, int& accepted)
{
    // A missing result means the block was refused. Otherwise the result is the byte length the
    // check gives for the tree.
    const auto length = StateBlockValidator::treeLength(block.data(), block.size());
    if (!length)
        return;
    ++accepted;
    ASSERT_LE(*length, block.size());
    // The stream reads the vector in place without copying it, so the reader sees exactly the
    // bytes the check saw.
    juce::MemoryInputStream stream(block.data(), block.size(), false);
    const auto tree = juce::ValueTree::readFromStream(stream);
    ASSERT_TRUE(tree.isValid()) << "an accepted block did not read as a valid tree";
    // The reader's position after parsing must land on the same byte as the check's length, not
    // just somewhere inside the block.
    ASSERT_EQ(static_cast<std::size_t>(stream.getPosition()), *length)
        << "the reader and the check disagree on where the tree ends";
}

Bytes mutate(Bytes block, std::mt19937& random)
{
    // Returns an index in [0, n), with 0 for n == 0 so that an empty block never causes a modulo
    // by zero.
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
    const int edits = 1 + static_cast<int>(random() % 4);
    // The loop stops early once a delete or truncate has emptied the block.
    for (int e = 0; e < edits && !block.empty(); ++e)
    {
        switch (random() % 6)
        {
        case 0: // flip a byte
            block[pick(block.size())] = static_cast<std::uint8_t>(random());
            break;
        case 1: // a boundary value where counts and sizes live
        {
            const std::uint8_t special[] = {0x00, 0x01, 0x04, 0x05, 0x7f, 0x80, 0x84, 0xff};
            block[pick(block.size())] = special[random() % std::size(special)];
            break;
        }
        case 2: // insert
            // Picking from size + 1 lets the new byte land after the last one.
            block.insert(block.begin() + static_cast<long>(pick(block.size() + 1)),
                         static_cast<std::uint8_t>(random()));
            break;
        case 3: // delete a range
        {
            const auto at = pick(block.size());
            // The length is clamped to what remains. For example, with at = size − 2 and a draw of
            // 8, only 2 bytes are erased.
            const auto n = std::min<std::size_t>(block.size() - at, 1 + random() % 8);
            block.erase(block.begin() + static_cast<long>(at),
                        block.begin() + static_cast<long>(at + n));
            break;
        }
        case 4: // truncate
            // Keeps a prefix strictly shorter than the block, which may be empty.
            block.resize(pick(block.size()));
            break;
        default: // duplicate a range
        {
            const auto at = pick(block.size());
            const auto n = std::min<std::size_t>(block.size() - at, 1 + random() % 32);
            Bytes copy(block.begin() + static_cast<long>(at),
                       block.begin() + static_cast<long>(at + n));
            // The copy is reinserted at a position picked from [0, size), so it never lands after
            // the last byte.
            block.insert(block.begin() + static_cast<long>(pick(block.size())), copy.begin(),
                         copy.end());
            break;
        }
        }
    }
    return block;
}
} // namespace

TEST(StateBlockFuzz, EveryPrefixOfAValidBlockIsRefused)
{
    const auto block = baseBlock();
    const auto length = StateBlockValidator::treeLength(block.data(), block.size());
    ASSERT_TRUE(length);
    // Everything but the two trailing ints is tree.
    EXPECT_EQ(*length, block.size() - 8);
    // Every prefix that is even one byte short of the tree must be refused.
    for (std::size_t n = 0; n < *length; ++n)
        ASSERT_FALSE(StateBlockValidator::treeLength(block.data(), n))
            << "a block cut to " << n << " bytes was accepted";
}

TEST(StateBlockFuzz, MutatedBlocksAreEitherRefusedOrReadExactly)
{
    // A fixed seed makes any failing mutation reproducible by its index.
    std::mt19937 random(20261211);
    const auto base = baseBlock();
    int accepted = 0;
    for (int i = 0; i < 4000; ++i)
    {
        checkAgainstReader(mutate(base, random), accepted);
        // An ASSERT inside checkAgainstReader only leaves that helper, so the loop checks for a
        // fatal failure itself and stops there.
        if (HasFatalFailure())
            FAIL() << "at mutation " << i;
    }
    // Many mutations only touch values; they must still read.
    EXPECT_GT(accepted, 100) << "the check refuses blocks the reader handles";
}

TEST(StateBlockFuzz, RandomBlocksAreEitherRefusedOrReadExactly)
{
    std::mt19937 random(99);
    int accepted = 0;
    for (int i = 0; i < 3000; ++i)
    {
        Bytes block(1 + random() % 200);
        for (auto& b : block)
            b = static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 3 : random());
        // The first byte is always an uppercase letter, so the block opens with text, as a type
        // name does in the hand-built blocks below.
        block[0] = static_cast<std::uint8_t>('A' + random() % 26);
        checkAgainstReader(block, accepted);
        if (HasFatalFailure())
            FAIL() << "at random block " << i;
    }
}

// Counts that claim 2^31 items over a short block: refused without touching memory beyond it.
TEST(StateBlockFuzz, ClaimsOfTwoToTheThirtyFirstItemsAreRefused)
{
    // A type name with its terminating zero. Each count below is a four-byte value at the sizes
    // the names give.
    const Bytes head = {'P', 'a', 'r', 'a', 'm', 's', 0};
    const Bytes huge = {0x04, 0xff, 0xff, 0xff, 0x7f};
    const Bytes intMin = {0x04, 0x00, 0x00, 0x00, 0x80};
    for (const Bytes& count : {huge, intMin})
    {
        Bytes properties = head;
        properties.insert(properties.end(), count.begin(), count.end());
        // A zero property count, so the huge count is read as the number of children.
        Bytes children = head;
        children.push_back(0);
        children.insert(children.end(), count.begin(), count.end());
        // One property named "v", whose value then claims the huge length.
        Bytes binary = head;
        binary.insert(binary.end(), {1, 1, 'v', 0});
        binary.insert(binary.end(), count.begin(), count.end());
        binary.push_back(8);
        for (const auto& block : {properties, children, binary})
            EXPECT_FALSE(StateBlockValidator::treeLength(block.data(), block.size()));
    }
}
