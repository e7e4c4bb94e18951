// The simulated programmer on its own: what it answers, what it rebuilds and
// what it counts as a violation, driven through a bus handle as the HID
// controller would.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/unit/ProgrammerFixture.h"

using ::testing::ElementsAre;

TEST_F(ProgrammerTest, FixtureConnectsToTheProgrammer)
{
    EXPECT_TRUE(form->Connected());
    EXPECT_EQ(form->Device()->Caps().OutputReportByteLength, 64);
}
