// The bundle's images: every image the overview rows, the entry points and the sensor cards name is an SVG file
// in images/, looked up by its name without a ".png" ending, and is drawn with the plain elements the renderer
// supports (no scripts, style sheets, embedded bitmaps or links to other files).
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kImageNames[] = {
    "device_icon", "processor_icon", "memory_icon", "display_icon", "camera_icon", "network_icon", "battery_icon",
    "opsystem_icon", "sensors.png", "screendiag.png", "report.png", "tavrin_logo_icon", "gps.png", "rotation.png",
    "acceleration.png", "magnetic.png", "magnetic_raw.png", "altimeter.png", "motion.png",
};

TEST(ResourcesImages, EveryNamedImageIsAPlainSvgFile) {
    for (std::string name : kImageNames) {
        if (name.ends_with(".png")) name.resize(name.size() - 4);
        const auto file = testsupport::binaryDir() / "resources" / "images" / (name + ".svg");
        const std::string svg = testsupport::readFile(file);
        ASSERT_FALSE(svg.empty()) << file;
        EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << name;
        EXPECT_NE(svg.find("viewBox=\"0 0 "), std::string::npos) << name << ": scales to any size";
        for (const char* unsupported : {"<script", "<style", "<image", "href=", "<text"}) {
            EXPECT_EQ(svg.find(unsupported), std::string::npos) << name << " uses " << unsupported;
        }
        EXPECT_TRUE(svg.ends_with("</svg>\n")) << name;
    }
}

} // namespace
