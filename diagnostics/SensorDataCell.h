// The sensor card: the texts one card of the sensor page shows (title, icon, centre message, four caption/value
// lines), the rule that copies a card into a table cell, and the rule that chooses the card's height. Plain data:
// no toolkit, touched on the main thread only.
#pragma once

#include <optional>
#include <string>

class SensorDataCell {
public:
    using Text = std::optional<std::string>; // absent (never set) or a text, possibly empty

    // Initialiser: title and icon file name; every other text stays absent.
    SensorDataCell& addSensorItem_withIcon(std::string title, std::string icon);
    // The centre message, with all eight line texts set to "".
    SensorDataCell& showMessage(std::string text);
    // Centre message and all eight line texts set to ""; title and icon stay.
    SensorDataCell& clear();

    const Text& xtitle() const { return xtitle_; }
    const Text& xcellIcon() const { return xcellIcon_; }
    const Text& xcenterMsg() const { return xcenterMsg_; }
    const Text& xline1Label() const { return xline1Label_; }
    const Text& xline1Value() const { return xline1Value_; }
    const Text& xline2Label() const { return xline2Label_; }
    const Text& xline2Value() const { return xline2Value_; }
    const Text& xline3Label() const { return xline3Label_; }
    const Text& xline3Value() const { return xline3Value_; }
    const Text& xline4Label() const { return xline4Label_; }
    const Text& xline4Value() const { return xline4Value_; }

    void setXtitle(Text text) { xtitle_ = std::move(text); }
    void setXcellIcon(Text text) { xcellIcon_ = std::move(text); }
    void setXcenterMsg(Text text) { xcenterMsg_ = std::move(text); }
    void setXline1Label(Text text) { xline1Label_ = std::move(text); }
    void setXline1Value(Text text) { xline1Value_ = std::move(text); }
    void setXline2Label(Text text) { xline2Label_ = std::move(text); }
    void setXline2Value(Text text) { xline2Value_ = std::move(text); }
    void setXline3Label(Text text) { xline3Label_ = std::move(text); }
    void setXline3Value(Text text) { xline3Value_ = std::move(text); }
    void setXline4Label(Text text) { xline4Label_ = std::move(text); }
    void setXline4Value(Text text) { xline4Value_ = std::move(text); }

private:
    Text xtitle_, xcellIcon_, xcenterMsg_;
    Text xline1Label_, xline1Value_, xline2Label_, xline2Value_;
    Text xline3Label_, xline3Value_, xline4Label_, xline4Value_;
};

// What a bound cell shows: the icon's image name and the ten texts, an absent text read as "". Every binding
// assigns all of them, so a reused cell keeps nothing of the card it showed before.
struct SensorCardFace {
    std::string icon;
    std::string centerMsg;
    std::string line1Label, line1Value, line2Label, line2Value;
    std::string line3Label, line3Value, line4Label, line4Value;

    bool operator==(const SensorCardFace&) const = default;
};

SensorCardFace sensorCardFace(const SensorDataCell& card);

// Points: 122 when the fourth caption has any text, else 100. No other field counts.
double sensorCardHeight(const SensorDataCell& card);
