#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rewrite/magic.h"

namespace {

// Adorned names and the query's own "#query": which are adorned, their
// adornment and their unadorned name.
TEST(MagicNames, AdornmentTable) {
    struct Row {
        const char *name;
        bool adorned;
        const char *adornment, *unadorned;
    };
    const std::vector<Row> rows = {
        {"p#bf", true, "bf", "p"},
        {"p", false, "", "p"},
        {"pred3#b", true, "b", "pred3"},
        {"#query", false, "query", "#query"},
        {"#query#ff", true, "ff", "#query"},
        {"magic#p#bf", true, "bf", "magic#p"},
        // A leading '#' is a built-in or internal name, never adorned.
        {"#int", false, "int", "#int"},
        {"aux#3", true, "3", "aux"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(MagicSets::isAdorned(r.name), r.adorned) << r.name;
        EXPECT_EQ(MagicSets::getAdornment(r.name), r.adornment) << r.name;
        EXPECT_EQ(MagicSets::getUnadornedName(r.name), r.unadorned) << r.name;
    }
}

}  // namespace
