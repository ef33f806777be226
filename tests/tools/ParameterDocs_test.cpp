#include "tools/parameters/ParameterDocs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

// The docs page is written from the table, and checked in: a change to the table must come with
// the page written anew.
TEST(ParameterDocs, PageMatchesTheTable)
{
    std::ifstream file(LUMASIL_PARAMETER_DOCS, std::ios::binary);
    ASSERT_TRUE(file.good()) << LUMASIL_PARAMETER_DOCS << " is missing";
    std::ostringstream page;
    page << file.rdbuf();
    EXPECT_EQ(page.str(), parameterDocs())
        << "docs/parameters.md is out of date: cmake --build build --target parameter-docs";
}
