#pragma once

#include <cstddef>
#include <utility>

// Both queues synchronise through standalone fences, which ThreadSanitizer does not
// model. Clang lets the headers annotate those fences through __has_feature; GCC (before
// 14) lacks __has_feature, so give the headers a narrow one that answers only the
// thread-sanitizer question, and a TSan build sees the hand-over instead of false races.
#if defined(__SANITIZE_THREAD__) && !defined(__has_feature)
#define LUMASIL_HAS_FEATURE_thread_sanitizer 1
#define __has_feature(x) LUMASIL_HAS_FEATURE_##x
#define LUMASIL_UNDEF_HAS_FEATURE
#endif

#include <concurrentqueue/concurrentqueue.h>
#include <readerwriterqueue/readerwriterqueue.h>

#ifdef LUMASIL_UNDEF_HAS_FEATURE
#undef __has_feature
#undef LUMASIL_HAS_FEATURE_thread_sanitizer
#undef LUMASIL_UNDEF_HAS_FEATURE
#endif

namespace PatchEngine
{

// A queue between threads. It never refuses an item: a full queue grows, and the
// producing thread pays for the allocation.
template <typename T>
class EventQueueBase
{
public:
    virtual ~EventQueueBase() = default;
    virtual void enqueue(const T& item) = 0;
    // Moves the oldest item out; false when the queue is empty.
    virtual bool dequeue(T& item) = 0;
};

template <typename T, typename Queue>
class EventQueue : public EventQueueBase<T>
{
public:
    template <typename... Args>
    explicit EventQueue(Args&&... args) : queue(std::forward<Args>(args)...)
    {
    }

    void enqueue(const T& item) override { queue.enqueue(item); }
    bool dequeue(T& item) override { return queue.try_dequeue(item); }

    Queue& getQueue() { return queue; }

private:
    Queue queue;
};

// Blocks grow up to 512 slots; larger blocks would make a single growth step costly.
constexpr std::size_t SingleProducerMaxBlockSize = 512;
// One block of 256 slots, of which the ring keeps one free.
constexpr std::size_t SingleProducerInitialSize = 255;
// Four of the multi-producer queue's blocks of 32.
constexpr std::size_t MultiProducerInitialSize = 4 * 32;

template <typename T>
using SingleProducerQueue = moodycamel::ReaderWriterQueue<T, SingleProducerMaxBlockSize>;
template <typename T>
using MultiProducerQueue = moodycamel::ConcurrentQueue<T>;

template <typename T>
class SingleProducerEventQueue : public EventQueue<T, SingleProducerQueue<T>>
{
public:
    SingleProducerEventQueue() : EventQueue<T, SingleProducerQueue<T>>(SingleProducerInitialSize) {}
};

template <typename T>
class MultiProducerEventQueue : public EventQueue<T, MultiProducerQueue<T>>
{
public:
    MultiProducerEventQueue() : EventQueue<T, MultiProducerQueue<T>>(MultiProducerInitialSize) {}
};

} // namespace PatchEngine
