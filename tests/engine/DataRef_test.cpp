// Data references, their views and the engine's mirror of them.

#include "engine/DataRef.h"
#include "engine/NullPatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace PatchEngine
{
namespace
{

// Returns true when every byte in [from, to) is zero, and also for an empty range; the tests use
// it to show that fresh or regrown memory is cleared.
bool bytesAreZero(const char* data, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        if (data[i] != 0)
            return false;
    return true;
}

// A one-channel sample view over an empty reference, as the patch sets it up.
struct OneChannelView
{
    // Sets up a one-channel layout with no frames, so that later setSize calls size the reference
    // at 8 bytes per frame.
    OneChannelView()
    {
        view->requestCapacity(0, 1);
        view->allocateIfNeeded();
    }
    // Declared before view because members are initialized in declaration order, and view's
    // initializer binds to ref.
    DataRef ref;
    SampleBufferRef view = SampleBufferRef::create(ref);
};

TEST(DataRefGrowth, ResizingReusesOwnedMemoryAndKeepsContent)
{
    OneChannelView f;
    DataRef& ref = f.ref;

    // 1024 frames × 1 channel × 8 bytes gives the 8192 bytes expected below.
    f.view->setSize(1024);
    ASSERT_NE(ref.getData(), nullptr);
    EXPECT_EQ(ref.getAllocatedSizeInBytes(), 8192u);
    EXPECT_EQ(f.view->getSize(), 1024u);
    EXPECT_TRUE(ref.hasFreshMemory());
    EXPECT_TRUE(bytesAreZero(ref.getData(), 0, 8192));
    // Marker bytes let later checks tell kept content apart from re-zeroed content.
    std::memset(ref.getData(), 0x11, 8192);
    char* block = ref.getData();

    // At 512 frames, 4096 bytes are in use while the 8192-byte block stays allocated.
    f.view->setSize(512);
    EXPECT_EQ(ref.getData(), block) << "shrinking must not reallocate";
    EXPECT_EQ(ref.getAllocatedSizeInBytes(), 8192u);
    EXPECT_EQ(ref.getSizeInBytes(), 4096u);
    EXPECT_EQ(f.view->getSize(), 512u);

    // Regrowing inside the allocation keeps the block. Bytes up to 4095 keep their markers, and
    // bytes 4096–8191, written before the shrink, are expected to be zero again.
    f.view->setSize(1024);
    EXPECT_EQ(ref.getData(), block);
    EXPECT_EQ(ref.getData()[4095], 0x11) << "the kept half must survive";
    EXPECT_TRUE(bytesAreZero(ref.getData(), 4096, 8192)) << "the regrown half must be zeroed";
    // Marks the last byte of the old allocation so that the copy made on the next growth can be
    // checked at both ends.
    ref.getData()[8191] = 0x22;

    // 2048 frames need 16384 bytes, which is more than the 8192 allocated. A new block is
    // expected, holding the old 8192 bytes followed by zeroes.
    f.view->setSize(2048);
    EXPECT_NE(ref.getData(), block);
    EXPECT_EQ(ref.getAllocatedSizeInBytes(), 16384u);
    EXPECT_FALSE(ref.hasFreshMemory()) << "grown owned memory carries its content over";
    EXPECT_EQ(ref.getData()[0], 0x11);
    EXPECT_EQ(ref.getData()[8191], 0x22);
    EXPECT_TRUE(bytesAreZero(ref.getData(), 8192, 16384));
    EXPECT_EQ(f.view->getSamples(), reinterpret_cast<double*>(ref.getData()));

    // Recorded so the test can show that setChannels with the current count leaves the request
    // untouched.
    const std::size_t requested = ref.getRequestedSizeInBytes();
    f.view->setChannels(1); // unchanged: nothing happens
    EXPECT_EQ(ref.getRequestedSizeInBytes(), requested);
}

// Delay buffers: one power-of-two size each, written in lockstep. Had they all started at one
// offset within a page, their write heads would meet in the same cache sets.
TEST(DataRefGrowth, LargeBuffersOfOneSizeStartInDifferentCacheLines)
{
    // 65536 doubles are 524288 bytes each, a whole multiple of a 4096-byte page, so without an
    // offset every buffer would start at the same place within a page.
    constexpr std::size_t frames = 65536; // a delay line's buffer at 48 kHz
    std::vector<DataRef> refs(16);
    std::vector<std::size_t> lines;
    for (DataRef& ref : refs)
    {
        auto view = Float64BufferRef::create(ref);
        view->requestCapacity(frames, 1);
        view->allocateIfNeeded();
        ASSERT_EQ(ref.getSizeInBytes(), frames * sizeof(double)) << "the size is the design's";
        ASSERT_EQ(ref.getAllocatedSizeInBytes(), frames * sizeof(double));
        ASSERT_TRUE(bytesAreZero(ref.getData(), 0, ref.getSizeInBytes()));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(ref.getData()) % alignof(double), 0u);
        // The cache-line index within a 4096-byte page (0 to 63) for 64-byte lines; all sixteen
        // buffers must give different values.
        lines.push_back(reinterpret_cast<std::uintptr_t>(ref.getData()) % 4096 / 64);
    }
    // Sorting brings equal indices next to each other so that std::unique can detect a duplicate.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(std::unique(lines.begin(), lines.end()), lines.end())
        << "two of sixteen buffers start in the same cache line of a page";

    // Growing one keeps its content and gives back the whole of the old block.
    DataRef& ref = refs[3];
    // Markers at the first and last byte of the old block check that growing copies the whole of
    // it.
    ref.getData()[0] = 0x33;
    ref.getData()[frames * sizeof(double) - 1] = 0x44;
    // A second view over the same reference. Requesting twice the frames for one channel forces
    // the reference to grow.
    auto view = Float64BufferRef::create(ref);
    view->requestCapacity(2 * frames, 1);
    view->allocateIfNeeded();
    ASSERT_EQ(ref.getSizeInBytes(), 2 * frames * sizeof(double));
    EXPECT_EQ(ref.getData()[0], 0x33);
    EXPECT_EQ(ref.getData()[frames * sizeof(double) - 1], 0x44);
    EXPECT_TRUE(bytesAreZero(ref.getData(), frames * sizeof(double), 2 * frames * sizeof(double)));
    // The grown block must move with the reference; releaseMemory then leaves the moved-to
    // reference with no data.
    DataRef moved(std::move(ref));
    EXPECT_EQ(moved.getData()[0], 0x33);
    moved.releaseMemory();
    EXPECT_EQ(moved.getData(), nullptr);
}

TEST(DataRefGrowth, ChangingChannelsDiscardsContentAndKeepsFrames)
{
    OneChannelView f;
    f.view->setSize(1024);
    std::memset(f.ref.getData(), 0x33, 8192);

    // Two channels of the same 1024 frames need 1024 × 2 × 8 = 16384 bytes. The frame count is
    // kept, but the content is expected to be dropped and the memory marked fresh.
    f.view->setChannels(2);

    EXPECT_EQ(f.ref.getAllocatedSizeInBytes(), 16384u);
    EXPECT_EQ(f.view->getSize(), 1024u);
    EXPECT_EQ(f.view->getChannels(), 2u);
    EXPECT_EQ(f.ref.getType().channels, 2u);
    EXPECT_TRUE(f.ref.hasFreshMemory());
    EXPECT_TRUE(bytesAreZero(f.ref.getData(), 0, 16384));

    // Channel 1 of frame 1023 sits at index 1023 × 2 + 1 = 2047, the last double of the buffer.
    f.view->setSample(1, 1023, 0.5);
    EXPECT_EQ(f.view->getSamples()[1023 * 2 + 1], 0.5) << "samples interleave by channel";
}

TEST(DataRefGrowth, AllocationFollowsTheRequestedChannels)
{
    DataRef ref;
    auto view = Float64BufferRef::create(ref);
    // With no capacity requested, allocating is expected to do nothing and leave the reference
    // without channels.
    view->allocateIfNeeded(); // nothing requested yet
    EXPECT_EQ(ref.getData(), nullptr);
    EXPECT_EQ(ref.getType().channels, 0u);

    // Requests only ever raise the frame count, so after 100 and then 10 the allocation is 100
    // frames × 2 channels × 8 bytes = 1600 bytes.
    view->requestCapacity(100, 2);
    view->requestCapacity(10, 2); // never lowers the request
    view->setSampleRate(48000);
    view->allocateIfNeeded();
    EXPECT_EQ(ref.getSizeInBytes(), 1600u);
    EXPECT_EQ(view->getSize(), 100u);
    EXPECT_EQ(view->getChannels(), 2u);
    EXPECT_EQ(ref.getType().sampleRate, 48000);

    // Re-laying out with another channel count clears the old content first.
    std::memset(ref.getData(), 0x44, 1600);
    // Asking for four channels re-lays out the same 100 frames. The whole buffer is expected to be
    // zeroed rather than keep the 1600 marked bytes.
    view->requestCapacity(100, 4);
    view->allocateIfNeeded();
    EXPECT_EQ(view->getChannels(), 4u);
    EXPECT_EQ(view->getSize(), 100u);
    EXPECT_TRUE(bytesAreZero(ref.getData(), 0, ref.getSizeInBytes()));

    DataRef empty;
    auto sized = SampleBufferRef::create(empty);
    // Zero channels times 512 frames requests zero bytes, so nothing is allocated and the view
    // still reports 0 frames.
    sized->setSize(512); // no channels yet: 0 bytes requested
    EXPECT_EQ(empty.getData(), nullptr);
    EXPECT_EQ(sized->getSize(), 0u);
}

TEST(DataRefGrowth, MemoryFromOutsideIsReplacedNotCopiedOrFreed)
{
    std::vector<double> external(4, 7.0);
    DataRef ref;
    ref.setType(DataType{DataType::Float64Data, 1, 44100});
    // Four doubles make 32 bytes. The reference points at the vector's storage without owning it.
    ref.setExternalData(reinterpret_cast<char*>(external.data()), 32);
    auto view = Float64BufferRef::create(ref);
    // Refreshes the view's cached frame count from the reference; 32 bytes / 8 bytes per frame is
    // expected to give 4.
    view->updateCachedSize();
    EXPECT_EQ(view->getSize(), 4u);

    // Two frames fit in the 32 external bytes, yet a new owned, zeroed block is expected, and the
    // vector is neither written nor freed.
    view->setSize(2); // fits, but the memory is not ours: allocate afresh
    EXPECT_NE(ref.getData(), reinterpret_cast<char*>(external.data()));
    EXPECT_TRUE(ref.ownsMemory());
    EXPECT_TRUE(ref.hasFreshMemory());
    EXPECT_EQ(view->getSample(0, 0), 0.0);
    EXPECT_EQ(external[0], 7.0);
}

TEST(DataRefViews, ViewsTypeOnlyUntypedReferences)
{
    struct Case
    {
        const char* what;
        std::int32_t initialKind;
        bool sampleView;
        std::int32_t expectedKind;
    };
    // Only an untyped reference is expected to take the view's kind; a reference that already has
    // a type keeps it.
    const Case cases[] = {
        {"sample view types an untyped reference", DataType::Untyped, true, DataType::SampleData},
        {"float view types an untyped reference", DataType::Untyped, false, DataType::Float64Data},
        {"a typed reference keeps its kind", DataType::Float64Data, true, DataType::Float64Data},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DataRef ref;
        ref.setType(DataType{c.initialKind, 3, 96000});
        if (c.sampleView)
            SampleBufferRef::create(ref);
        else
            Float64BufferRef::create(ref);
        EXPECT_EQ(ref.getType().kind, c.expectedKind);
        const bool retyped = c.initialKind == DataType::Untyped;
        // A retyped reference is expected to drop to 0 channels and a 44100 sample rate, while a
        // typed one keeps the 3 channels and 96000 set above.
        EXPECT_EQ(ref.getType().channels, retyped ? 0u : 3u);
        EXPECT_EQ(ref.getType().sampleRate, retyped ? 44100 : 96000);
    }
}

TEST(DataRefViews, TheLastHolderDeletesTheView)
{
    // Static so that the local struct's constructor and destructor can reach it without a capture;
    // it counts the CountedView objects that are alive.
    static int alive = 0;
    struct CountedView : SampleBuffer
    {
        explicit CountedView(DataRef& ref) : SampleBuffer(ref) { ++alive; }
        ~CountedView() override { --alive; }
    };
    DataRef ref;
    {
        auto first = DataViewRef<CountedView>::create(ref);
        {
            DataViewRef<CountedView> second = first;
            DataViewRef<CountedView> third;
            third = second;
            // first, second and third share one view, which gives 3. Moving second into third
            // drops third's old hold and empties second, which gives 2.
            EXPECT_EQ(first->getReferenceCount(), 3);
            third = std::move(second);
            EXPECT_EQ(first->getReferenceCount(), 2);
        }
        // Leaving the inner scope drops third's hold, but first still holds the view, so it stays
        // alive.
        EXPECT_EQ(alive, 1);
        // Self-assignment must not release the only hold before taking it again, or the view would
        // be deleted while still referenced.
        first = first; // self-assignment keeps the view
        EXPECT_EQ(alive, 1);
    }
    // Destroying first releases the last hold, so the view's destructor runs and the count returns
    // to 0.
    EXPECT_EQ(alive, 0);
}

// A patcher with named data references, for the external mirror.
class DataPatcher : public NullPatcher
{
public:
    // Each pair gives a reference's name and whether it is internal; each reference's index is its
    // position in the vector.
    explicit DataPatcher(std::vector<std::pair<std::string, bool>> names)
    {
        refs.resize(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            refs[i].setName(names[i].first);
            refs[i].setInternal(names[i].second);
            refs[i].setIndex(DataRefIndex(i));
        }
    }
    Index getNumDataRefs() const override { return refs.size(); }
    // Does not check bounds: i must be below getNumDataRefs().
    DataRef* getDataRef(DataRefIndex i) override { return &refs[std::size_t(i)]; }

    std::vector<DataRef> refs;
};

// One call of a release callback: the identifier and the memory handed back.
struct Released
{
    std::string id;
    char* data;
};

TEST(ExternalDataRefs, RebindingMirrorsNamedReferencesAndReleasesVanishedOnes)
{
    std::vector<Released> released;
    auto remember = [&](const std::string& id, char* data) { released.push_back({id, data}); };
    ExternalDataRefMap refs;
    ExternalDataRefList list;

    // "delay" is internal and the third name is empty, so only "table" (index 1) and "samples"
    // (index 3) are expected in the mirror.
    DataPatcher first({{"delay", true}, {"table", false}, {"", false}, {"samples", false}});
    rebindExternalDataRefs(first, refs, list);
    ASSERT_EQ(list.size(), 2u) << "internal and unnamed references are not mirrored";
    EXPECT_EQ(refs.count("delay"), 0u);
    EXPECT_EQ(list[0]->id, "table");
    EXPECT_EQ(list[1]->index, 3);
    EXPECT_EQ(list[1]->kindText, "buffer~");

    char memory[64] = {};
    ExternalDataEvent set;
    set.id = std::make_shared<const std::string>("samples");
    set.data = memory;
    set.sizeInBytes = sizeof memory;
    set.type = DataType{DataType::SampleData, 2, 48000};
    set.releaseCallback = remember;
    // Installs the provider's 64 bytes into the patcher's reference without handing over
    // ownership, and applies the event's type.
    ExternalDataRef* applied = applyExternalDataEvent(set, refs);
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(first.refs[3].getData(), memory);
    EXPECT_FALSE(first.refs[3].ownsMemory());
    EXPECT_EQ(first.refs[3].getType().channels, 2u);

    // "samples" keeps its entry when the next patcher has it too; "table" goes.
    DataPatcher second({{"samples", false}});
    // "samples" keeps its entry, now pointing at the second patcher's reference. The memory
    // installed in the first patcher goes back through the callback once, and "table" is removed.
    rebindExternalDataRefs(second, refs, list);
    ASSERT_EQ(released.size(), 1u) << "the installed memory is handed back once";
    EXPECT_EQ(released[0].id, "samples");
    EXPECT_EQ(released[0].data, memory);
    EXPECT_EQ(refs.count("table"), 0u);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->dataRef, &second.refs[0]);

    DataPatcher third({{"samples", false}});
    rebindExternalDataRefs(third, refs, list);
    // Nothing is installed in "samples" any more, so releasing the map must not call the callback
    // again; the map ends up empty.
    releaseExternalDataRefs(refs);
    EXPECT_EQ(released.size(), 1u) << "released memory must not be handed back again";
    EXPECT_TRUE(refs.empty());
}

TEST(ExternalDataRefs, UpdatingNeedsABoundReference)
{
    // A default entry has no bound reference, so updating it is expected to throw
    // std::runtime_error with the message checked below.
    ExternalDataRef unbound;
    try
    {
        unbound.updateDataRef(nullptr, 0);
        FAIL() << "an unbound entry accepted memory";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "_dataRef must be non null");
    }

    ExternalDataRefMap refs;
    ExternalDataRefList list;
    DataPatcher patcher({{"table", false}});
    rebindExternalDataRefs(patcher, refs, list);
    ExternalDataEvent unknown;
    unknown.id = std::make_shared<const std::string>("nothing");
    // An event whose identifier has no entry in the map is ignored, and null is returned.
    EXPECT_EQ(applyExternalDataEvent(unknown, refs), nullptr);
    // Clears the binding by hand to show that a release event also needs a bound reference and
    // throws when it has none.
    refs["table"]->dataRef = nullptr; // a broken invariant
    ExternalDataEvent release;
    release.id = std::make_shared<const std::string>("table");
    release.action = ExternalDataEvent::ReleaseExternalData;
    EXPECT_THROW(applyExternalDataEvent(release, refs), std::runtime_error);
}

TEST(ExternalDataRefs, InstalledMemoryGoesBackButOwnedMemoryIsFreedByTheReference)
{
    std::vector<Released> released;
    DataRef ref;
    auto view = SampleBufferRef::create(ref);
    view->requestCapacity(16, 1);
    // Allocated by the reference itself, so this memory is not the provider's to take back.
    view->allocateIfNeeded(); // memory of the reference's own

    ExternalDataRef entry;
    entry.id = "buffer";
    entry.dataRef = &ref;
    entry.releaseCallback = [&](const std::string& id, char* data) {
        released.push_back({id, data});
    };

    char first[16], second[16];
    // Replacing memory the reference owns calls no callback; freeing that memory is left to the
    // reference.
    entry.updateDataRef(first, sizeof first);
    EXPECT_TRUE(released.empty()) << "the reference's own memory is not the provider's";
    EXPECT_EQ(ref.getData(), first);
    // Replacing provider memory hands first back exactly once, and the reference's size then
    // follows the new block.
    entry.updateDataRef(second, sizeof second);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].data, first);
    EXPECT_EQ(entry.data, second);
    EXPECT_EQ(ref.getSizeInBytes(), sizeof second);
}

} // namespace
} // namespace PatchEngine
