#pragma once

// Named memory blocks of a patcher (delay lines, tables), the typed views the
// processing code reads them through, and the engine's mirror of them for
// memory handed in from outside.

#include "engine/Types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace PatchEngine
{

class PatcherInterface;

struct DataType
{
    enum Kind : std::int32_t
    {
        Untyped = 0,
        Float64Data = 2,
        SampleData = 3
    };

    std::int32_t kind = Untyped;
    std::size_t channels = 0;
    double sampleRate = 0;
};

// Owns its memory only when it allocated it; memory comes zero-filled from
// the C allocator and goes back to it.
class DataRef
{
public:
    DataRef() = default;
    DataRef(const DataRef&) = delete;
    DataRef& operator=(const DataRef&) = delete;
    DataRef(DataRef&& other) noexcept;
    DataRef& operator=(DataRef&& other) noexcept;
    ~DataRef();

    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    void setLocation(const char* location) { _location = location; }
    const char* getLocation() const { return _location; }
    void setKindText(const std::string& kindText) { _kindText = kindText; }
    const std::string& getKindText() const { return _kindText; }

    std::size_t getSizeInBytes() const { return _sizeInBytes; }
    std::size_t getRequestedSizeInBytes() const { return _requestedSizeInBytes; }
    void setRequestedSizeInBytes(std::size_t size) { _requestedSizeInBytes = size; }
    std::size_t getAllocatedSizeInBytes() const { return _allocatedSizeInBytes; }
    char* getData() const { return _data; }

    void setTouched(bool touched) { _touched = touched; }
    bool isTouched() const { return _touched; }
    bool ownsMemory() const { return _ownsMemory; }
    bool hasFreshMemory() const { return _freshMemory; }
    void setInternal(bool internal) { _internal = internal; }
    bool isInternal() const { return _internal; }
    void setIndex(DataRefIndex index) { _index = index; }
    DataRefIndex getIndex() const { return _index; }
    void setType(const DataType& type) { _type = type; }
    const DataType& getType() const { return _type; }
    DataType& getType() { return _type; }

    // Makes the memory hold the requested size: reuses an owned block that is
    // large enough (zeroing any newly valid bytes), otherwise allocates a
    // zeroed block, carrying over the old content when the old block was owned.
    void allocateIfNeeded();

    // Installs memory the reference does not own (null and 0 to detach),
    // releasing owned memory first.
    void setExternalData(char* data, std::size_t sizeInBytes);

    // Releases owned memory and leaves the reference empty.
    void releaseMemory();

    void zeroMemory();

private:
    std::string _name;
    const char* _location = nullptr;
    std::string _kindText = "buffer~";
    std::size_t _sizeInBytes = 0;
    std::size_t _requestedSizeInBytes = 0;
    std::size_t _allocatedSizeInBytes = 0;
    char* _data = nullptr;
    char* _block = nullptr; // the allocation _data lies in, when owned
    bool _touched = false;
    bool _ownsMemory = false;
    bool _freshMemory = false;
    bool _internal = false;
    DataRefIndex _index = -1;
    DataType _type;
};

// Several references handed around as one value (preset entries).
struct MultiDataRef
{
    std::vector<DataRef> dataRefs;
};

// A view of doubles over a DataRef; samples are interleaved by channel.
class DataView
{
public:
    explicit DataView(DataRef& dataRef);
    virtual ~DataView() = default;
    DataView(const DataView&) = delete;
    DataView& operator=(const DataView&) = delete;

    virtual void updateCachedSize();
    virtual DataView* allocateIfNeeded();
    virtual void reInit() { updateCachedSize(); }
    virtual DataView* setSize(std::size_t frames);
    virtual DataView* setChannels(std::size_t channels);

    void requestCapacity(std::size_t frames, std::size_t channels);
    void setSampleRate(double sampleRate);

    std::size_t getSize() const { return _frames; }
    std::size_t getChannels() const { return _channels; }
    std::size_t getRequestedChannels() const { return _requestedChannels; }
    double* getSamples() const { return _samples; }
    DataRef& getDataRef() const { return *_dataRef; }

    void retain() { ++_referenceCount; }
    // Deletes the view when the last holder lets go.
    void release();
    std::int32_t getReferenceCount() const { return _referenceCount; }

protected:
    std::int32_t _referenceCount = 1;
    std::size_t _frames = 0;
    DataRef* _dataRef;
    std::size_t _requestedChannels = 0;
    std::size_t _channels = 0;
    double* _samples = nullptr;
};

// Inline: every delay line's view runs it at every block.
inline void DataView::updateCachedSize()
{
    _channels = _dataRef->getType().channels;
    _samples = reinterpret_cast<double*>(_dataRef->getData());
    // Runs for every view at every block: one channel, the usual case, needs no division.
    const std::size_t values = _dataRef->getSizeInBytes() / sizeof(double);
    _frames = _channels == 1 ? values : _channels != 0 ? values / _channels : 0;
}

class InterleavedAudioBuffer : public DataView
{
public:
    using DataView::DataView;

    double getSample(std::size_t channel, std::size_t frame) const
    {
        return _samples[frame * _channels + channel];
    }

    void setSample(std::size_t channel, std::size_t frame, double value)
    {
        _samples[frame * _channels + channel] = value;
    }
};

// Types an untyped reference as sample data.
class SampleBuffer : public InterleavedAudioBuffer
{
public:
    explicit SampleBuffer(DataRef& dataRef);
};

// Types an untyped reference as 64-bit float data.
class Float64Buffer final : public InterleavedAudioBuffer
{
public:
    explicit Float64Buffer(DataRef& dataRef);
};

// Shared holder of a view; the view dies with its last holder. The count is
// not atomic: all holders of one view live on one thread at a time.
template <typename T>
class DataViewRef
{
public:
    DataViewRef() = default;
    // Takes over the view's initial count.
    explicit DataViewRef(T* view) : _view(view) {}

    static DataViewRef create(DataRef& dataRef) { return DataViewRef(new T(dataRef)); }

    DataViewRef(const DataViewRef& other) : _view(other._view)
    {
        if (_view != nullptr)
            _view->retain();
    }

    DataViewRef(DataViewRef&& other) noexcept : _view(other._view) { other._view = nullptr; }

    DataViewRef& operator=(const DataViewRef& other)
    {
        T* view = other._view; // read first: `other` may be this holder
        if (view != nullptr)
            view->retain();
        reset();
        _view = view;
        return *this;
    }

    DataViewRef& operator=(DataViewRef&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            _view = other._view;
            other._view = nullptr;
        }
        return *this;
    }

    ~DataViewRef() { reset(); }

    void reset()
    {
        if (_view != nullptr)
            _view->release();
        _view = nullptr;
    }

    T* get() const { return _view; }
    T* operator->() const { return _view; }
    T& operator*() const { return *_view; }
    explicit operator bool() const { return _view != nullptr; }

private:
    T* _view = nullptr;
};

using SampleBufferRef = DataViewRef<SampleBuffer>;
using Float64BufferRef = DataViewRef<Float64Buffer>;

using ExternalDataReleaseCallback = std::function<void(const std::string& id, char* data)>;

// The engine's mirror of one non-internal DataRef, through which memory from
// other threads is installed.
class ExternalDataRef
{
public:
    // Throws std::runtime_error("_dataRef must be non null") when unbound.
    void updateDataRef(char* data, std::size_t sizeInBytes);

    DataRefIndex index = -1;
    DataRef* dataRef = nullptr;
    std::string id;
    std::string location;
    std::string kindText;
    char* data = nullptr;
    ExternalDataReleaseCallback releaseCallback;
};

struct ExternalDataEvent
{
    enum Action : std::int32_t
    {
        SetExternalData = 1,
        ReleaseExternalData = 2
    };

    std::shared_ptr<const std::string> id;
    char* data = nullptr;
    std::size_t sizeInBytes = 0;
    DataType type;
    std::int32_t action = SetExternalData;
    ExternalDataReleaseCallback releaseCallback;
};

using ExternalDataRefMap =
    std::unordered_map<std::string, std::shared_ptr<ExternalDataRef>, StringHasher>;
using ExternalDataRefList = std::vector<ExternalDataRef*>;

// Binds the map to the data references of a newly installed patcher: entries
// are reused by name, new names get entries, names the patcher no longer has
// are released (their callbacks told) and removed. `list` ends up holding the
// entries in the patcher's index order.
void rebindExternalDataRefs(PatcherInterface& patcher, ExternalDataRefMap& refs,
                            ExternalDataRefList& list);

// Calls every entry's release callback with its memory and empties the map.
void releaseExternalDataRefs(ExternalDataRefMap& refs);

// Applies one queued set or release request. Returns the affected entry (the
// caller schedules the data-reference event for its index), or null when no
// entry has the event's identifier.
ExternalDataRef* applyExternalDataEvent(ExternalDataEvent& event, ExternalDataRefMap& refs);

} // namespace PatchEngine
