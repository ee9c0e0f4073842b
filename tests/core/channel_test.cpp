#include <gtest/gtest.h>
#include "core/channel.h"
TEST(Channel, Placeholder) { auto [tx, rx] = core::make_channel<int>(1); EXPECT_FALSE(tx.try_send(1).has_value()); }
