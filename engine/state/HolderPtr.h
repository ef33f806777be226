#pragma once

#include <memory>

namespace PatchEngine
{

// Deleter captured where the held object is created, so a holder can be stored,
// moved and destroyed where the object's type is only declared (preset entries).
template <typename T>
struct HolderDeleter
{
    void (*destroy)(T*) = nullptr;

    void operator()(T* object) const
    {
        if (object != nullptr && destroy != nullptr)
            destroy(object);
    }
};

template <typename T>
using HolderPtr = std::unique_ptr<T, HolderDeleter<T>>;

// `U` must be complete here; it is deleted through its own type.
template <typename T, typename U>
HolderPtr<T> makeHolder(U* object)
{
    return HolderPtr<T>(object, HolderDeleter<T>{[](T* held) { delete static_cast<U*>(held); }});
}

} // namespace PatchEngine
