/*
 * Runs version_accepted over a table of build and runtime version texts with the verdict expected
 * for each pair.
 */
#include <gtest/gtest.h>

#include <version_check.hpp>

namespace {

struct VersionCase {
    const char *build;
    const char *runtime;
    bool accepted;
};

TEST(VersionCheck, BuildTextMustBeAPrefixWithoutAFollowingDigit)
{
    // With build 3.12, runtime 3.120 is refused because a digit follows the matched prefix, and
    // 3.1 because the text ends before the prefix does; an exact match with nothing after it
    // passes.
    const VersionCase cases[] = {
        {"3.12", "3.12.0 (main, Jan 1 2024) [GCC 12.2.0]", true},
        {"3.12", "3.12.4+ (heads/3.12:abc)", true},
        {"3.12", "3.12", true},
        {"3.12", "3.11.9", false},
        {"3.12", "3.13.0", false},
        {"3.12", "3.120", false},
        {"3.12", "3.1", false},
        {"3.9", "3.9.18 (main)", true},
        {"3.9", "3.10.12", false},
        {"3.9", "3.90", false},
        {"3.10", "3.10.0", true},
        {"3.10", "3.100", false},
        {"3.8", "3.8.18", true},
        {"3.8", "", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zumra_python::version_accepted(c.build, c.runtime), c.accepted)
            << c.build << " under " << c.runtime;
}

} // namespace
