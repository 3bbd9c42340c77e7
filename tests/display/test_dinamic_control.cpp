// The LED group built for the device's channel count: positions, names, labels and settings of
// the slides and buttons, the width told to port selection, the messages for no channels and for
// too many, and a second build replacing the first.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "display/dinamic_control.h"
#include "engine/app_record.h"
#include "runtime/popups.h"
#include "runtime/userint.h"
#include "serial/port_combo.h"
#include "tests/runtime/model_fixture.h"

namespace {

// Builds the LED group of slides and buttons through the record's AddGroupLeds and checks where
// each control lands, what it is named and how it is set. The panel is read from a .uir file
// written by the test, and its first control, the area marker, is stored in the app record before
// any build. The record's created array lists the slides first and then the buttons, so with n
// channels Created(k) is slide k and Created(n + k) is its button. Calls to the port combo's
// initParentSize are caught into gParentSizes, one row of width, height and flags per call.
std::vector<std::vector<int>> gParentSizes;

// Replaces the port combo's initParentSize in SetUp and keeps every call in order.
void RecordParentSize(PortComboRecord*, int32_t width, int32_t height, int32_t flags) {
    gParentSizes.push_back({width, height, flags});
}

// On a failed read the -1 stays, and a failure naming the attribute is recorded without stopping
// the test.
int Attr(int panel, int control, int attr) {
    int v = -1;
    EXPECT_GE(GetCtrlAttribute(panel, control, attr, &v), 0) << attr;
    return v;
}
double DoubleAttr(int panel, int control, int attr) {
    double v = -1;
    EXPECT_GE(GetCtrlAttribute(panel, control, attr, &v), 0) << attr;
    return v;
}
std::string TextAttr(int panel, int control, int attr) {
    std::string v;
    EXPECT_GE(GetCtrlAttribute(panel, control, attr, &v), 0) << attr;
    return v;
}

class LedGroup : public ::testing::Test {
  protected:
    LedGroupRecord* record = nullptr;
    PanelFolder folder;
    int panel = 0;
    int marker = 0;

    void SetUp() override {
        ResetUserInterfaceModelForTesting();
        ResetScriptedPopups();
        MainWorking_INIT_POINTERS(&TheAppRecord());
        record = DinamicControl_INIT_POINTERS();
        PortCombo_INIT_POINTERS();
        // Set after PortCombo_INIT_POINTERS, which comes first, and gParentSizes is emptied so
        // each test sees only its own calls.
        PortCombo_Record()->initParentSize = RecordParentSize;
        gParentSizes.clear();
    }
    void TearDown() override {
        PortCombo_INIT_POINTERS();
        DinamicControl_INIT_POINTERS();
        MainWorking_INIT_POINTERS(&TheAppRecord());
        ResetUserInterfaceModelForTesting();
    }
    // A panel with the area marker at (left, top), `width` wide.
    void MakePanel(int left, int top, int width) {
        // LED_LEFTPIX is the panel's only control, so the first control read below is the area
        // marker.
        folder.write("leds.uir",
                     UiDoc(Widget("QWidget", "PANEL",
                                  Geometry(0, 0, 1200, 600) + StringProp("windowTitle", "LEDs") +
                                      Widget("QLabel", "LED_LEFTPIX",
                                             Geometry(left, top, width, 20) +
                                                 StringProp("text", "Text Message")))));
        SetPanelFileFolder(folder.path());
        panel = LoadPanel(0, "leds.uir", 1);
        ASSERT_GT(panel, 0);
        GetPanelAttribute(panel, ATTR_PANEL_FIRST_CTRL, &marker);
        // AddGroupLeds finds its area through this stored id; with 0 stored it builds nothing.
        TheAppRecord().ledLeftPixCtrl.store(marker);
    }
    int Created(int i) const { return record->created[i]; }
};

TEST_F(LedGroup, OneChannelIsCentredAndShiftedWithoutSuffixes) {
    MakePanel(50, 150, 400);
    record->AddGroupLeds(record, panel, 1);
    ASSERT_EQ(record->count, 2);
    const int slide = Created(0), button = Created(1);
    // The area runs from 50 to 450, centre 250. One channel puts the slide at the centre minus 11,
    // which is 239, and its button 33 to the left at 206, 345 below the area's top.
    EXPECT_EQ(Attr(panel, slide, ATTR_LEFT), 239);
    EXPECT_EQ(Attr(panel, slide, ATTR_TOP), 150);
    EXPECT_EQ(Attr(panel, button, ATTR_LEFT), 206);
    EXPECT_EQ(Attr(panel, button, ATTR_TOP), 150 + 345);
    EXPECT_EQ(TextAttr(panel, slide, ATTR_CONSTANT_NAME), "P_F_INW");
    EXPECT_EQ(TextAttr(panel, slide, ATTR_LABEL_TEXT), "Power");
    EXPECT_EQ(TextAttr(panel, button, ATTR_CONSTANT_NAME), "1_P_F_INW");
    // One call per row, each giving its right edge plus 5: 239 + 13 + 5 = 257 for the slide and
    // 206 + 78 + 5 = 289 for the button.
    EXPECT_EQ(gParentSizes,
              (std::vector<std::vector<int>>{{239 + 13 + 5, 0, 3}, {206 + 78 + 5, 0, 3}}));
}

TEST_F(LedGroup, FourChannelsOnAWideAreaAndTheWidthsToldToPortSelection) {
    MakePanel(0, 100, 1000);
    record->AddGroupLeds(record, panel, 4);
    ASSERT_EQ(record->count, 8);
    // Channels are 113 apart. In this 1000-wide area the row starts at 200, each button sits 33
    // left of its slide, and names end in the zero-based index.
    const int slideLefts[] = {200, 313, 426, 539};
    const int buttonLefts[] = {167, 280, 393, 506};
    for (int k = 0; k < 4; ++k) {
        const int slide = Created(k), button = Created(4 + k);
        const std::string suffix = "_" + std::to_string(k);
        EXPECT_EQ(Attr(panel, slide, ATTR_LEFT), slideLefts[k]) << k;
        EXPECT_EQ(Attr(panel, button, ATTR_LEFT), buttonLefts[k]) << k;
        EXPECT_EQ(Attr(panel, slide, ATTR_TOP), 100);
        EXPECT_EQ(Attr(panel, button, ATTR_TOP), 445);
        EXPECT_EQ(TextAttr(panel, slide, ATTR_CONSTANT_NAME), "P_F_INW" + suffix);
        EXPECT_EQ(TextAttr(panel, slide, ATTR_LABEL_TEXT), "Power" + suffix);
        EXPECT_EQ(TextAttr(panel, button, ATTR_CONSTANT_NAME), "1_P_F_INW" + suffix);
    }
    // Only the last slide and the last button are told: 539 + 13 + 5 = 557 and 506 + 78 + 5 = 589.
    EXPECT_EQ(gParentSizes, (std::vector<std::vector<int>>{{557, 0, 3}, {589, 0, 3}}));
}

// An Arvel7-like panel, 350 wide: the area in a column of 140 at 205, a control left of it and
// the time graph's frame beyond the panel's edge (shown only when the panel is widened). The
// frame moves right by as much as the group widens the panel past 350; the rest stays.
TEST_F(LedGroup, WhatLiesBeyondThePanelsEdgeMovesRightAsTheGroupWidensIt) {
    struct Case {
        int channels;
        int groupEdge; // right edge of the last button plus 5
    };
    // In the 140-wide area the row starts at 205 + 39 = 244. With four channels, button 3 sits at
    // 244 + 339 - 33 = 550 and ends at 628, and plus 5 gives 633. One channel is centred instead:
    // the slide is at 275 - 11 = 264 and the button at 231, so 231 + 78 + 5 = 314.
    const Case cases[] = {{1, 314}, {2, 407}, {4, 633}, {25, 3006}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels");
        folder.write(
            "arvel.uir",
            UiDoc(Widget("QWidget", "PANEL",
                         Geometry(0, 0, 350, 540) + StringProp("windowTitle", "A") +
                             Widget("QLabel", "LED_LEFTPIX", Geometry(205, 150, 140, 20)) +
                             Widget("QSpinBox", "DAC", Geometry(10, 200, 85, 24)) +
                             Widget("QFrame", "GRAPHUI_0_1", Geometry(360, 30, 904, 504)))));
        SetPanelFileFolder(folder.path());
        panel = LoadPanel(0, "arvel.uir", 1);
        ASSERT_GT(panel, 0);
        const int dac = GetCtrlIdFromConstantName(panel, "DAC");
        const int frame = GetCtrlIdFromConstantName(panel, "GRAPHUI_0_1");
        TheAppRecord().ledLeftPixCtrl.store(GetCtrlIdFromConstantName(panel, "LED_LEFTPIX"));
        record->AddGroupLeds(record, panel, c.channels);
        ASSERT_EQ(record->count, 2 * c.channels);
        int groupRight = 0;
        for (int i = 0; i < record->count; ++i) {
            groupRight = std::max(groupRight, Attr(panel, Created(i), ATTR_LEFT) +
                                                  Attr(panel, Created(i), ATTR_WIDTH));
        }
        EXPECT_EQ(groupRight + 5, c.groupEdge);
        // The frame moves by as much as the group edge passes 350, and never moves left: 314
        // leaves it at 360, while 633 moves it 283 to 643.
        EXPECT_EQ(Attr(panel, frame, ATTR_LEFT), 360 + std::max(0, c.groupEdge - 350));
        EXPECT_GT(Attr(panel, frame, ATTR_LEFT), groupRight);
        EXPECT_EQ(Attr(panel, frame, ATTR_TOP), 30);
        EXPECT_EQ(Attr(panel, dac, ATTR_LEFT), 10);
        // Freed and discarded so the next case starts from an empty record and a newly loaded
        // panel.
        DinamicControl_FreeAll(record, panel);
        DiscardPanel(panel);
    }
}

TEST_F(LedGroup, SlidesAndButtonsCarryTheirSettings) {
    MakePanel(0, 100, 1000);
    record->AddGroupLeds(record, panel, 2);
    const int slide = Created(0), button = Created(2);
    EXPECT_EQ(Attr(panel, slide, ATTR_CTRL_STYLE), CTRL_NUMERIC_VSLIDE);
    EXPECT_EQ(Attr(panel, slide, ATTR_WIDTH), 13);
    EXPECT_EQ(Attr(panel, slide, ATTR_HEIGHT), 300);
    EXPECT_EQ(DoubleAttr(panel, slide, ATTR_MIN_VALUE), 0.0);
    EXPECT_EQ(DoubleAttr(panel, slide, ATTR_MAX_VALUE), 100.0);
    EXPECT_EQ(Attr(panel, slide, ATTR_PRECISION), 3);
    EXPECT_EQ(Attr(panel, slide, ATTR_FILL_COLOR), 0xFF0000);
    EXPECT_EQ(Attr(panel, slide, ATTR_LABEL_VISIBLE), 1);
    // The digital display sits 35 left of the slide.
    EXPECT_EQ(Attr(panel, slide, ATTR_DIG_DISP_LEFT), Attr(panel, slide, ATTR_LEFT) - 35);
    EXPECT_EQ(Attr(panel, slide, ATTR_SHOW_DIGITAL_DISPLAY), 1);
    double value = -1;
    GetCtrlVal(panel, slide, &value);
    EXPECT_EQ(value, 0.0);

    EXPECT_EQ(Attr(panel, button, ATTR_CTRL_STYLE), CTRL_SQUARE_BUTTON);
    EXPECT_EQ(Attr(panel, button, ATTR_WIDTH), 78);
    EXPECT_EQ(Attr(panel, button, ATTR_HEIGHT), 28);
    EXPECT_EQ(Attr(panel, button, ATTR_LABEL_VISIBLE), 0);
    EXPECT_EQ(Attr(panel, button, ATTR_ON_COLOR), 0x64FF00);
    EXPECT_EQ(Attr(panel, button, ATTR_OFF_COLOR), 0xBFBFBF);
    EXPECT_EQ(TextAttr(panel, button, ATTR_ON_TEXT), "OFF/ON");
    EXPECT_EQ(TextAttr(panel, button, ATTR_OFF_TEXT), "OFF/ON");
    EXPECT_EQ(Attr(panel, button, ATTR_TEXT_POINT_SIZE), 12);
}

TEST_F(LedGroup, ANarrowAreaStartsTheRowAtItsLeftPlus39) {
    MakePanel(10, 100, 300);
    record->AddGroupLeds(record, panel, 4);
    // The 300-wide area starting at 10 puts the row at 10 + 39 = 49, not where the 1000-wide area
    // puts it. Slide 3 is at 49 + 339 = 388 and button 0 at 49 - 33 = 16.
    EXPECT_EQ(Attr(panel, Created(0), ATTR_LEFT), 49);
    EXPECT_EQ(Attr(panel, Created(3), ATTR_LEFT), 49 + 3 * 113);
    EXPECT_EQ(Attr(panel, Created(4), ATTR_LEFT), 16);
}

TEST_F(LedGroup, NoChannelsShowsNoDacAndCreatesNothing) {
    MakePanel(0, 100, 1000);
    // Zero and negative counts are both refused. TakeShownPopups empties the list, so each pass
    // sees only its own message.
    for (int n : {0, -1}) {
        record->AddGroupLeds(record, panel, n);
        EXPECT_EQ(record->count, 0);
        const auto shown = TakeShownPopups();
        ASSERT_EQ(shown.size(), 1u) << n;
        EXPECT_EQ(shown[0].title, "Error occured");
        EXPECT_EQ(shown[0].text, "No DAC\nCheck switch power on");
    }
    int first = 0;
    GetPanelAttribute(panel, ATTR_PANEL_FIRST_CTRL, &first);
    int next = -1;
    // A next control of 0 after the marker shows that neither call added anything.
    GetCtrlAttribute(panel, first, ATTR_NEXT_CTRL, &next);
    EXPECT_EQ(next, 0) << "the marker is still the only control";
}

TEST_F(LedGroup, MoreChannelsThanTheRecordHoldsAreRefused) {
    MakePanel(0, 100, 1000);
    record->AddGroupLeds(record, panel, 26);
    EXPECT_EQ(record->count, 0);
    const auto shown = TakeShownPopups();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Too many LED channels: 26 (at most 25)");

    // 25 is the limit: 50 ids, the last being button 24 with the suffix _24.
    record->AddGroupLeds(record, panel, 25);
    EXPECT_EQ(record->count, 50);
    EXPECT_TRUE(TakeShownPopups().empty());
    EXPECT_EQ(TextAttr(panel, Created(49), ATTR_CONSTANT_NAME), "1_P_F_INW_24");
}

TEST_F(LedGroup, ASecondBuildDiscardsTheFirst) {
    MakePanel(0, 100, 1000);
    record->AddGroupLeds(record, panel, 4);
    const std::vector<int> old(record->created, record->created + 8);
    record->AddGroupLeds(record, panel, 2);
    EXPECT_EQ(record->count, 4);
    for (int id : old) {
        int left = 0;
        // Each old id no longer answers, so the first group is removed rather than kept beside the
        // new one.
        EXPECT_LT(GetCtrlAttribute(panel, id, ATTR_LEFT, &left), 0) << "discarded " << id;
    }
    EXPECT_EQ(TextAttr(panel, Created(1), ATTR_CONSTANT_NAME), "P_F_INW_1");
    // Slots past the new 2 * 2 = 4 are set back to 0.
    EXPECT_EQ(record->created[4], 0);
}

TEST_F(LedGroup, WithoutAnAreaMarkerNothingHappens) {
    MakePanel(0, 100, 1000);
    TheAppRecord().ledLeftPixCtrl.store(0);
    // With no marker, AddGroupLeds returns 0 before looking at the count; the 0 channels here
    // would otherwise show the No DAC message.
    EXPECT_EQ(record->AddGroupLeds(record, panel, 0), 0);
    EXPECT_EQ(record->count, 0);
    EXPECT_TRUE(TakeShownPopups().empty());
}

TEST_F(LedGroup, AddButtonsBuildsEightChannelsAndFreeAllEmptiesTheRecord) {
    MakePanel(0, 100, 1000);
    // AddButtons builds 8 channels, which is 16 controls. FreeAll sets count to 0 and removes
    // them, as the failed lookup of the last id shows.
    EXPECT_EQ(record->AddButtons(record, panel), 1);
    EXPECT_EQ(record->count, 16);
    const int last = Created(15);
    record->FreeAll(record, panel);
    EXPECT_EQ(record->count, 0);
    int left = 0;
    EXPECT_LT(GetCtrlAttribute(panel, last, ATTR_LEFT, &left), 0);
}

} // namespace
