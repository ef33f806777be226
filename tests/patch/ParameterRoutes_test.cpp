#include "patch/MainPatcher.h"
#include "patch/ParameterRoutes.h"
#include "patch/ParameterTable.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

namespace
{
using namespace PatchEngine;
using R = ParameterRoutes;

// A parameter of the first release without a route would be stored and reported but move
// nothing; a route entered by two parameters would let one overwrite the other's box. Only the mix
// ramp's box is entered from inside the patch instead, after the mix divider. Parameters appended
// since take the generic path and no route.
TEST(ParameterRoutes, EachRouteHasOneWayIn)
{
    std::array<int, R::count> entries{};
    for (std::size_t p = 0; p < ParameterTable::count; ++p)
    {
        const auto& input = ParameterTable::row(p).input;
        if (p < ParameterTable::FirstRelease::count)
            EXPECT_GE(input.routeCount, 1u) << ParameterTable::row(p).id << " reaches nothing";
        else
            EXPECT_EQ(input.routeCount, 0u) << ParameterTable::row(p).id << " takes a route";
        for (std::size_t i = 0; i < input.routeCount; ++i)
            ++entries[input.route[i]];
    }
    for (std::size_t r = 0; r < R::count; ++r)
        EXPECT_EQ(entries[r], r == R::mixRampBox ? 0 : 1) << "route " << r;
}

// Messages find a box by its object name: each name must lead to its own route and be one the
// patcher resolves, and a route the code enters by role must be the row it means.
TEST(ParameterRoutes, BoxObjectsAreUniqueAndAddressable)
{
    MainPatcher patcher;
    std::set<std::string> seen;
    for (std::size_t r = 0; r < R::count; ++r)
    {
        const char* object = R::table[r].boxObject;
        if (object == nullptr)
            continue;
        EXPECT_TRUE(seen.insert(object).second) << object << " names two boxes";
        EXPECT_EQ(R::findByObject(messageTag(object)), r) << object;
        EXPECT_STREQ(patcher.resolveTag(messageTag(object)), object);
        EXPECT_NE(R::table[r].box, R::Box::none) << object << " names a route without a box";
    }
    EXPECT_EQ(R::findByObject(messageTag("number_obj-1")), R::count) << "an unknown object";
    EXPECT_STREQ(R::table[R::mixRampBox].boxObject, "number_obj-136");
}

} // namespace
