/*
 * Builds the main window on a simulated bus and loop, without showing it, and checks its caption.
 */
#include <gtest/gtest.h>

#include "programmer/BramvikForm.h"
#include "programmer/DevReader.h"
#include "testing/SimHidBus.h"
#include "testing/SimMessageLoop.h"

TEST(Smoke, FormBuilds)
{
    SimMessageLoop loop;
    SimHidBus bus(loop);
    TApplication app(loop);
    auto form = CreateBramvikMainForm(app, bus);
    EXPECT_EQ(form->Caption(), "QOV Firmware Update Utility V1.0");
}
