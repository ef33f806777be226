#include "engine/DataRef.h"

#include "engine/PatcherInterface.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace PatchEngine
{

namespace
{
// Where a large block's data starts within its allocation. Buffers of one power-of-two size,
// written in lockstep (the delay lines, of every instance in the process), would otherwise all
// start at one offset within a page, so that their write heads meet in the same cache sets at
// the same moments and evict each other. Each large allocation starts a different number of
// cache lines in: consecutive ones 65 lines apart, which spreads them over every set of a 4 KB
// cache way and over 256 sets of a larger one, at most 16 KB from the start of the block. The
// lines count from the start of a page, not from wherever the allocator's block begins (glibc's
// large blocks begin 16 bytes into a page, the Windows heap's at offsets that vary), so that the
// data's place within a page is the stagger's on every platform.
constexpr std::size_t staggeredFrom = 64 * 1024;
constexpr std::size_t pageSize = 4096;
constexpr std::size_t cacheLine = 64;
constexpr std::size_t staggerSteps = 256;
std::atomic<std::size_t> largeAllocations{0};

std::size_t staggerFor(std::size_t size)
{
    if (size < staggeredFrom)
        return 0;
    const std::size_t k = largeAllocations.fetch_add(1, std::memory_order_relaxed);
    return (k * 65 % staggerSteps) * cacheLine;
}
} // namespace

DataRef::DataRef(DataRef&& other) noexcept
{
    *this = std::move(other);
}

DataRef& DataRef::operator=(DataRef&& other) noexcept
{
    if (this == &other)
        return *this;
    releaseMemory();
    _name = std::move(other._name);
    _location = other._location;
    _kindText = std::move(other._kindText);
    _sizeInBytes = other._sizeInBytes;
    _requestedSizeInBytes = other._requestedSizeInBytes;
    _allocatedSizeInBytes = other._allocatedSizeInBytes;
    _data = other._data;
    _block = other._block;
    _touched = other._touched;
    _ownsMemory = other._ownsMemory;
    _freshMemory = other._freshMemory;
    _internal = other._internal;
    _index = other._index;
    _type = other._type;

    other._sizeInBytes = 0;
    other._requestedSizeInBytes = 0;
    other._allocatedSizeInBytes = 0;
    other._data = nullptr;
    other._block = nullptr;
    other._ownsMemory = false;
    return *this;
}

DataRef::~DataRef()
{
    releaseMemory();
}

void DataRef::allocateIfNeeded()
{
    const std::size_t need = _requestedSizeInBytes;
    if (need == 0)
        return;

    if (need <= _allocatedSizeInBytes && _ownsMemory)
    {
        // The block is ours and large enough; it never shrinks.
        if (need > _sizeInBytes)
            std::memset(_data + _sizeInBytes, 0, need - _sizeInBytes);
        _sizeInBytes = need;
        return;
    }

    const std::size_t stagger = staggerFor(need);
    const std::size_t slack = need >= staggeredFrom ? pageSize : 0;
    auto* block = static_cast<char*>(std::calloc(need + stagger + slack, 1));
    if (block == nullptr)
        throw std::bad_alloc();
    const std::size_t toPage =
        slack > 0 ? (pageSize - reinterpret_cast<std::uintptr_t>(block) % pageSize) % pageSize : 0;
    char* const data = block + toPage + stagger;

    if (_ownsMemory && _data != nullptr)
    {
        std::memcpy(data, _data, _sizeInBytes);
        std::free(_block);
        _freshMemory = false;
    }
    else
        // Memory we did not allocate is neither copied nor released.
        _freshMemory = true;

    _ownsMemory = true;
    _allocatedSizeInBytes = need;
    _sizeInBytes = need;
    _block = block;
    _data = data;
}

void DataRef::setExternalData(char* data, std::size_t sizeInBytes)
{
    releaseMemory();
    _data = data;
    _allocatedSizeInBytes = sizeInBytes;
    _sizeInBytes = sizeInBytes;
    _ownsMemory = false;
}

void DataRef::releaseMemory()
{
    if (_ownsMemory)
        std::free(_block);
    _data = nullptr;
    _block = nullptr;
    _sizeInBytes = 0;
    _allocatedSizeInBytes = 0;
    _ownsMemory = false;
}

void DataRef::zeroMemory()
{
    if (_data != nullptr && _sizeInBytes > 0)
        std::memset(_data, 0, _sizeInBytes);
}

DataView::DataView(DataRef& dataRef) : _dataRef(&dataRef) {}

DataView* DataView::allocateIfNeeded()
{
    if (_requestedChannels == 0)
        return this;
    // Changing the channel count reinterprets the interleaving: the old
    // content would be garbage.
    if (_channels != 0 && _channels != _requestedChannels)
        _dataRef->zeroMemory();
    _dataRef->getType().channels = _requestedChannels;
    updateCachedSize();
    _dataRef->allocateIfNeeded();
    updateCachedSize();
    return this;
}

DataView* DataView::setSize(std::size_t frames)
{
    _dataRef->setRequestedSizeInBytes(frames * _channels * sizeof(double));
    _dataRef->allocateIfNeeded();
    updateCachedSize();
    return this;
}

DataView* DataView::setChannels(std::size_t channels)
{
    if (channels == _channels)
        return this;
    const std::size_t frames = _frames;
    _dataRef->getType().channels = channels;
    updateCachedSize();
    _dataRef->releaseMemory();
    _dataRef->setRequestedSizeInBytes(frames * channels * sizeof(double));
    _dataRef->allocateIfNeeded();
    updateCachedSize();
    return this;
}

void DataView::requestCapacity(std::size_t frames, std::size_t channels)
{
    const std::size_t bytes = frames * channels * sizeof(double);
    if (bytes > _dataRef->getRequestedSizeInBytes())
        _dataRef->setRequestedSizeInBytes(bytes);
    _requestedChannels = channels;
}

void DataView::setSampleRate(double sampleRate)
{
    _dataRef->getType().sampleRate = sampleRate;
}

void DataView::release()
{
    if (--_referenceCount == 0)
        delete this;
}

namespace
{
void typeIfUntyped(DataRef& dataRef, std::int32_t kind)
{
    if (dataRef.getType().kind == DataType::Untyped)
        dataRef.setType(DataType{kind, 0, 44100});
}
} // namespace

SampleBuffer::SampleBuffer(DataRef& dataRef) : InterleavedAudioBuffer(dataRef)
{
    typeIfUntyped(dataRef, DataType::SampleData);
}

Float64Buffer::Float64Buffer(DataRef& dataRef) : InterleavedAudioBuffer(dataRef)
{
    typeIfUntyped(dataRef, DataType::Float64Data);
}

void ExternalDataRef::updateDataRef(char* newData, std::size_t sizeInBytes)
{
    if (dataRef == nullptr)
        throw std::runtime_error("_dataRef must be non null");

    char* previous = dataRef->getData();
    // Only memory that came from outside goes back through the callback; the
    // reference frees what it allocated itself.
    if (releaseCallback && previous != nullptr && previous != newData && !dataRef->ownsMemory())
        releaseCallback(id, previous);

    dataRef->setExternalData(newData, sizeInBytes);
    data = newData;
}

void rebindExternalDataRefs(PatcherInterface& patcher, ExternalDataRefMap& refs,
                            ExternalDataRefList& list)
{
    for (auto& entry : refs)
        entry.second->dataRef = nullptr;
    list.clear();
    list.reserve(patcher.getNumDataRefs());

    const auto count = DataRefIndex(patcher.getNumDataRefs());
    for (DataRefIndex i = 0; i < count; ++i)
    {
        DataRef* dataRef = patcher.getDataRef(i);
        if (dataRef == nullptr || dataRef->isInternal() || dataRef->getName().empty())
            continue;

        const char* location = dataRef->getLocation();
        auto found = refs.find(dataRef->getName());
        std::shared_ptr<ExternalDataRef> entry;
        if (found != refs.end())
        {
            entry = found->second;
            if (entry->releaseCallback && entry->data != nullptr &&
                entry->data != dataRef->getData())
            {
                entry->releaseCallback(entry->id, entry->data);
                // Released: a later rebinding or the engine's end must not
                // hand the same memory back a second time.
                entry->data = nullptr;
            }
        }
        else
        {
            entry = std::make_shared<ExternalDataRef>();
            entry->id = dataRef->getName();
            entry->data = dataRef->getData();
            refs.emplace(dataRef->getName(), entry);
        }
        entry->index = i;
        entry->dataRef = dataRef;
        entry->location = location != nullptr ? location : "";
        entry->kindText = dataRef->getKindText();
        list.push_back(entry.get());
    }

    for (auto it = refs.begin(); it != refs.end();)
    {
        ExternalDataRef& entry = *it->second;
        if (entry.dataRef != nullptr)
        {
            ++it;
            continue;
        }
        if (entry.releaseCallback && entry.data != nullptr)
            entry.releaseCallback(entry.id, entry.data);
        it = refs.erase(it);
    }
}

void releaseExternalDataRefs(ExternalDataRefMap& refs)
{
    for (auto it = refs.begin(); it != refs.end(); it = refs.erase(it))
    {
        ExternalDataRef& entry = *it->second;
        if (entry.releaseCallback && entry.data != nullptr)
            entry.releaseCallback(entry.id, entry.data);
    }
}

ExternalDataRef* applyExternalDataEvent(ExternalDataEvent& event, ExternalDataRefMap& refs)
{
    if (event.id == nullptr)
        return nullptr;
    auto found = refs.find(*event.id);
    if (found == refs.end())
        return nullptr;

    ExternalDataRef& entry = *found->second;
    if (entry.dataRef == nullptr)
        throw std::runtime_error("_dataRef must be non null");

    if (event.action == ExternalDataEvent::ReleaseExternalData)
        entry.updateDataRef(nullptr, 0);
    else if (event.action == ExternalDataEvent::SetExternalData)
    {
        entry.updateDataRef(event.data, event.sizeInBytes);
        entry.dataRef->setType(event.type);
    }
    else
        return nullptr;
    std::swap(entry.releaseCallback, event.releaseCallback);
    return &entry;
}

} // namespace PatchEngine
