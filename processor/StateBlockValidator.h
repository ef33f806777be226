#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Structural check of a value tree in the framework's binary stream format, before the framework's
// reader sees it. That reader trusts every count it reads: a damaged or hostile block can make it
// loop for billions of iterations over an exhausted stream, reserve gigabytes for children or
// recurse until the stack runs out, and take the host down with it. This walks the same grammar
// within the block's bytes and accepts only what the framework's writer can produce: every count
// bounded by the bytes left, every string terminated, every value's size matching its content,
// nesting bounded.
class StateBlockValidator
{
public:
    // Deeper than any tree this plug-in writes (a root, its children, and array values).
    static constexpr int maxDepth = 64;

    // The length in bytes of the tree at the start of the block, or nothing when the block does
    // not start with a sound tree.
    static std::optional<std::size_t> treeLength(const void* data, std::size_t size) noexcept;
};
