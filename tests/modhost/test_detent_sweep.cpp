// The one detent sweep behind `sweep`, `plot` and the explorer's curve,
// on the built kx_Tolvar.sem.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "detent_sweep.h"
#include "pin_table.h"

namespace
{
ModuleFile& Tolvar()
{
    static ModuleFile file;
    if (!file.makeModule && !file.Load(KX_TOLVAR_MODULE))
        ADD_FAILURE() << file.Error();
    return file;
}

// An initialised object with the detent P = 0.5, S = 0.1.
class Sweeps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gui.Create());
        gui.Send(GUI_INITIALISE);
        gui.SetPin(PIN_POSITION, 0.5f);
        gui.SetPin(PIN_STRENGTH, 0.1f);
        gui.log.clear();
    }
    GuiHost gui{Tolvar().makeModule};
};

TEST_F(Sweeps, ReadsBothMappingsOverAnEvenGrid)
{
    const DetentSweep sweep = SweepDetent(gui, 4);
    EXPECT_EQ(sweep.position, 0.5f);
    EXPECT_EQ(sweep.strength, 0.1f);
    EXPECT_THAT(sweep.grid, ::testing::ElementsAre(0.0f, 0.25f, 0.5f, 0.75f, 1.0f));
    // The zone is 0.4 to 0.6: flat at P inside, stretched on either side.
    EXPECT_THAT(sweep.animation,
                ::testing::ElementsAre(0.0f, ::testing::FloatEq(0.3125f), 0.5f, ::testing::FloatEq(0.6875f), 1.0f));
    EXPECT_THAT(sweep.indicator, ::testing::ElementsAre(0.0f, 0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_THAT(sweep.handle,
                ::testing::ElementsAre(0.0f, ::testing::FloatEq(0.2f), 0.5f, ::testing::FloatEq(0.8f), 1.0f));
    EXPECT_TRUE(gui.log.empty()) << "the log of every change was cleared";
    // Fewer than one step is one.
    EXPECT_THAT(SweepDetent(gui, 0).grid, ::testing::ElementsAre(0.0f, 1.0f));
}

// Each change is named before it goes in, the handle's first, each as a
// change from outside: one report of the pin, sent by the host itself.
TEST_F(Sweeps, NamesEachChangeBeforeItGoesInTheHandlesFirst)
{
    std::vector<std::string> seen;
    gui.dispatch_observer = [&](int32_t request, int32_t index, bool returned, int32_t) {
        if (!returned)
            seen.push_back("request " + std::to_string(request) + " pin " + std::to_string(index) + " at depth " +
                           std::to_string(gui.Depth()));
    };
    SweepDetent(gui, 2, [&](const std::string& where) { seen.push_back(where); });
    gui.dispatch_observer = nullptr;  // closing the object is not the sweep's
    EXPECT_THAT(seen, ::testing::ElementsAre(
                          "the handle sweep",                          //
                          "the handle sweep, handle 0 (step 0 of 2)",  //
                          "request 7 pin 2 at depth 0",                //
                          "the handle sweep, handle 0.5 (step 1 of 2)",
                          "request 7 pin 2 at depth 0",  //
                          "the handle sweep, handle 1 (step 2 of 2)",
                          "request 7 pin 2 at depth 0",  //
                          "the animation sweep", "the animation sweep, animation position 0 (step 0 of 2)",
                          "request 7 pin 0 at depth 0", "the animation sweep, animation position 0.5 (step 1 of 2)",
                          "request 7 pin 0 at depth 0", "the animation sweep, animation position 1 (step 2 of 2)",
                          "request 7 pin 0 at depth 0"));
}
}  // namespace
