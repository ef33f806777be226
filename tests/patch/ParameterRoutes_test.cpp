#include "patch/MainPatcher.h"
#include "patch/ParameterRoutes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
using namespace PatchEngine;
using R = ParameterRoutes;

// A parameter left out of the table would be stored and reported but move nothing.
TEST(ParameterRoutes, EveryParameterHasARoute)
{
    for (std::size_t p = 0; p < MainParameterTable::count; ++p)
    {
        bool routed = false;
        for (const auto& route : R::table)
            routed = routed || route.parameter == p;
        EXPECT_TRUE(routed) << MainParameterTable::row(p).id << " reaches nothing";
    }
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
    EXPECT_EQ(R::table[R::mixRampBox].parameter, R::noParameter);
}

} // namespace
