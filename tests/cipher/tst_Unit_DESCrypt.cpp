#include "Unit_DESCrypt.h"

#include <gtest/gtest.h>

TEST(DesBlock, Placeholder) {}
