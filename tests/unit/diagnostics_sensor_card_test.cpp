// Sensor cards: the faces a card shows, clear and showMessage, the 100/122 point height rule, and a reused cell
// that keeps nothing of the card it showed before.
#include "SensorDataCell.h"

#include <gtest/gtest.h>

namespace {

// Returns a card holding only a title and an icon. Every test builds its own card, so nothing set
// in one test reaches another.
SensorDataCell titled(const char* title = "GPS", const char* icon = "gps.png") {
    SensorDataCell card;
    card.addSensorItem_withIcon(title, icon);
    return card;
}

// The one card here with a fourth caption, which makes it 122 points tall. The message is set to
// an empty string rather than left absent, and the accuracy value is plain text to the card.
SensorDataCell magneticWithAccuracy() {
    SensorDataCell card = titled("Magnetic Field", "magnetic.png");
    card.setXcenterMsg("");
    card.setXline1Label("X Axis");
    card.setXline1Value("12.00");
    card.setXline2Label("Y Axis");
    card.setXline2Value("-3.50");
    card.setXline3Label("Z Axis");
    card.setXline3Value("40.25");
    card.setXline4Label("Accuracy");
    card.setXline4Value("-1.00");
    return card;
}

TEST(SensorCardTest, NewCardIsBlankAndShort) {
    const SensorDataCell card = titled();
    EXPECT_EQ(card.xtitle(), "GPS");
    EXPECT_EQ(card.xcellIcon(), "gps.png");
    // Texts that no one set stay absent, which is not the same as the empty string that clear
    // writes.
    EXPECT_FALSE(card.xcenterMsg().has_value());
    EXPECT_FALSE(card.xline4Label().has_value());
    // A default face with only the icon filled in; the title takes no part in the comparison.
    SensorCardFace blank;
    blank.icon = "gps.png";
    EXPECT_EQ(sensorCardFace(card), blank);
    // 100 is the short height, kept while the fourth caption is absent or empty.
    EXPECT_EQ(sensorCardHeight(card), 100.0);
}

TEST(SensorCardTest, ShowMessageBlanksEveryLineAndShortensTheCard) {
    SensorDataCell card = magneticWithAccuracy();
    // Guards the premise, so the later 100 shows that showMessage is what shortened the card.
    ASSERT_EQ(sensorCardHeight(card), 122.0);
    card.showMessage("Cannot obtain location");
    SensorCardFace message;
    message.icon = "magnetic.png";
    message.centerMsg = "Cannot obtain location";
    EXPECT_EQ(sensorCardFace(card), message);
    // Blank, not absent: the lines were written.
    EXPECT_EQ(card.xline1Label(), "");
    EXPECT_EQ(card.xline4Value(), "");
    EXPECT_EQ(card.xtitle(), "Magnetic Field");
    EXPECT_EQ(sensorCardHeight(card), 100.0);
}

TEST(SensorCardTest, ClearKeepsTitleAndIconOnly) {
    SensorDataCell card = magneticWithAccuracy();
    card.setXcenterMsg("Sensor is not available");
    // Clear also empties a message set just before it.
    card.clear();
    EXPECT_EQ(card.xtitle(), "Magnetic Field");
    EXPECT_EQ(card.xcellIcon(), "magnetic.png");
    // Compares the nine texts through their addresses. An absent optional would not equal "", so
    // this checks that each text was written empty.
    for (const auto* text :
         {&card.xcenterMsg(), &card.xline1Label(), &card.xline1Value(), &card.xline2Label(), &card.xline2Value(),
          &card.xline3Label(), &card.xline3Value(), &card.xline4Label(), &card.xline4Value()})
        EXPECT_EQ(*text, "");
}

TEST(SensorCardTest, HeightFollowsTheFourthCaptionOnly) {
    struct Case {
        const char* name;
        void (*change)(SensorDataCell&);
        double height;
    };
    // Only a non-empty fourth caption gives 122. Emptying that caption, removing it, setting a
    // fourth value alone, or filling the upper lines and a message all stay at 100.
    const Case cases[] = {
        {"fourth caption", [](SensorDataCell& c) { c.setXline4Label("Accuracy"); }, 122},
        {"fourth caption emptied again",
         [](SensorDataCell& c) {
             c.setXline4Label("Accuracy");
             c.setXline4Label("");
         },
         100},
        {"fourth value without caption", [](SensorDataCell& c) { c.setXline4Value("2.00"); }, 100},
        {"three full lines and a message",
         [](SensorDataCell& c) {
             c.setXcenterMsg("Sensor is not available");
             c.setXline1Label("X Axis");
             c.setXline3Value("0.00g");
         },
         100},
        {"fourth caption absent again", [](SensorDataCell& c) { c.setXline4Label(std::nullopt); }, 100},
    };
    // Each case starts from a fresh card, so changes never pile up across cases.
    for (const auto& c : cases) {
        SensorDataCell card = titled();
        c.change(card);
        EXPECT_EQ(sensorCardHeight(card), c.height) << c.name;
    }
}

TEST(SensorCardTest, MixedFaceKeepsTheMessageBesideSingleLines) {
    // A location failure, then a heading: the message is cleared and line 3 stands alone.
    SensorDataCell card = titled();
    card.setXline1Label("Latitude");
    card.setXline1Value("37.784788");
    card.showMessage("Cannot obtain location");
    card.setXcenterMsg("");
    card.setXline3Label("True Heading");
    card.setXline3Value("12.500°");
    SensorCardFace face;
    face.icon = "gps.png";
    face.line3Label = "True Heading";
    face.line3Value = "12.500°";
    EXPECT_EQ(sensorCardFace(card), face);
}

TEST(SensorCardTest, AReusedCellKeepsNothingOfTheLastCard) {
    // A cell is assigned the whole face on every binding; what it held before cannot show through.
    SensorCardFace cell = sensorCardFace(magneticWithAccuracy());
    // Confirms the face held a fourth caption first, so the equality below shows that the caption
    // was replaced and not merged.
    ASSERT_EQ(cell.line4Label, "Accuracy");
    const SensorDataCell absentTexts = titled("Altimeter", "altimeter.png");
    cell = sensorCardFace(absentTexts);
    SensorCardFace expected;
    expected.icon = "altimeter.png";
    EXPECT_EQ(cell, expected);
}

} // namespace
