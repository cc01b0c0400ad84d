#include "Unit_DESCrypt.h"

#include <gtest/gtest.h>

// Runs in a process of its own: nothing may call MakeSubKeys before these tests.
TEST(DesInitialState, ScheduleStartsAllZeroAndComputesDesUnderTheZeroKey) {
    for (const auto& slot : SubKeys)
        for (auto bit : slot)
            ASSERT_EQ(bit, 0);
    // DES of the zero block under the all-zero key (checked against OpenSSL's DES-ECB).
    DesBlockBytes block{};
    DesBlock(block, block);
    EXPECT_EQ(block, (DesBlockBytes{0x8C, 0xA6, 0x4D, 0xE9, 0xC1, 0xB1, 0x23, 0xA7}));
}
