#pragma once

// Linking CountingAllocator.cpp into a test program replaces the global operator new
// with one that counts every heap allocation of the process.

namespace TestSupport
{
long heapAllocations();
} // namespace TestSupport
