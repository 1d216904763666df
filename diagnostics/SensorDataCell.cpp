// The sensor card model and its binding and height rules.
#include "SensorDataCell.h"

// Only title and icon are set, and the card is returned so calls can chain; the centre message and
// the eight line texts keep whatever they held, absent on a new card.
SensorDataCell& SensorDataCell::addSensorItem_withIcon(std::string title, std::string icon) {
    xtitle_ = std::move(title);
    xcellIcon_ = std::move(icon);
    return *this;
}

// The message is set after clear(), because clear() would wipe it. The line texts become "" rather
// than absent.
SensorDataCell& SensorDataCell::showMessage(std::string text) {
    clear();
    xcenterMsg_ = std::move(text);
    return *this;
}

SensorDataCell& SensorDataCell::clear() {
    for (Text* field : {&xcenterMsg_, &xline1Label_, &xline1Value_, &xline2Label_, &xline2Value_, &xline3Label_,
                        &xline3Value_, &xline4Label_, &xline4Value_})
        *field = std::string();
    return *this;
}

// Each absent text becomes "", so an absent card and a cleared one give equal faces, and
// bindSensorCard treats them as no change.
SensorCardFace sensorCardFace(const SensorDataCell& card) {
    auto text = [](const SensorDataCell::Text& t) { return t.value_or(std::string()); };
    return {text(card.xcellIcon()),   text(card.xcenterMsg()),  text(card.xline1Label()), text(card.xline1Value()),
            text(card.xline2Label()), text(card.xline2Value()), text(card.xline3Label()), text(card.xline3Value()),
            text(card.xline4Label()), text(card.xline4Value())};
}

double sensorCardHeight(const SensorDataCell& card) {
    const auto& caption = card.xline4Label();
    // A caption of "" counts like an absent one: after showMessage the fourth caption is "", so
    // the card is 100 points tall.
    return caption && !caption->empty() ? 122.0 : 100.0;
}
