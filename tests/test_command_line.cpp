// SPDX-License-Identifier: Zlib
// What the command lines of the renderer and the saver share: the numbers
// they take and the demo a word names, with the reasons they give.
#include "command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(WholeNumber, ReadsDigitsUpToABound) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"4294967295", true, 4294967295u},
        {"1234567890", true, 1234567890u},
        {"4294967296", false, 0},
        // Leading zeros are allowed, as the web pages' ?seed= allows them.
        {"00000000001", true, 1},
        {"0004294967295", true, 4294967295u},
        {"04294967296", false, 0},
        {"99999999999999999999999", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {"", false, 0},
        {"12a", false, 0},
        {" 1", false, 0},
        {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t value = 7;
        const std::string error = parse_whole_number(c.text, 0xFFFFFFFFu, "seed", value);
        EXPECT_EQ(error.empty(), c.ok) << "'" << c.text << "': " << error;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        } else {
            EXPECT_EQ(error.find("seed '"), 0u) << error;
        }
    }
}

// The reason names the option and its bounds; min is a bound of its own, as
// for the saver's --frames, which starts at 1.
TEST(WholeNumber, ReadsANumberInARangeOrSaysTheRange) {
    struct Case {
        const char* text;
        std::uint32_t min, max;
        const char* reason;  // "" when it is read
        std::uint32_t value;
    };
    const Case cases[] = {
        {"0", 0, 4294967295u, "", 0},
        {"4294967295", 0, 4294967295u, "", 4294967295u},
        {"4294967296", 0, 4294967295u, "N must be a whole number from 0 to 4294967295, not '4294967296'", 0},
        {"1", 1, 1000, "", 1},
        {"001000", 1, 1000, "", 1000},
        {"0", 1, 1000, "N must be a whole number from 1 to 1000, not '0'", 0},
        {"000", 1, 1000, "N must be a whole number from 1 to 1000, not '000'", 0},
        {"1001", 1, 1000, "N must be a whole number from 1 to 1000, not '1001'", 0},
        {"", 0, 9, "N must be a whole number from 0 to 9, not ''", 0},
        {"5 ", 0, 9, "N must be a whole number from 0 to 9, not '5 '", 0},
        {"-0", 0, 9, "N must be a whole number from 0 to 9, not '-0'", 0},
    };
    for (const Case& c : cases) {
        std::uint32_t value = 7;
        EXPECT_EQ(parse_number_in_range(c.text, c.min, c.max, "N", value), c.reason) << c.text;
        if (c.reason[0] == '\0') {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(DemoChoice, NamesTheChoicesForAnUnknownDemo) {
    std::string error;
    const DemoEntry* space = choose_demo("space", error);
    ASSERT_NE(space, nullptr);
    EXPECT_STREQ(space->name, "space_demo");
    EXPECT_EQ(error, "");
    EXPECT_EQ(choose_demo("vortex", error), nullptr);
    EXPECT_EQ(error, "unknown demo 'vortex': choose transform, rotate or space");
}
