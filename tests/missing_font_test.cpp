// Where fontconfig finds no font: what the player is told of the missing face
// and where, on the simulated machine (the end-to-end test runs the real one).
#include <gtest/gtest.h>

#include <string>

#include "framework/gdi/font.h"
#include "shell/program.h"
#include "tests/sim_fixture.h"

namespace {

// SimTest supplies sim, the simulated machine; the cases read what it recorded in systemMessages
// and messageBoxes.
class MissingFontTest : public SimTest {};

// The message bare, as the system's box takes it: standard error adds the program's name in front
// and a newline at the end.
const std::string kToldOfSansSerif =
    "Can't find the font Liberation Sans (for MS Sans Serif),\n"
    "nor any other to write the game's texts in.\n"
    "It comes with the Debian package fonts-liberation.";

TEST_F(MissingFontTest, TheFaceAndItsPackageGoToStandardErrorAndTheSystemsBox) {
    ::testing::internal::CaptureStderr();
    shell::TellMissingFace({"MS Sans Serif", "Liberation Sans", "fonts-liberation"}, "morvane");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "morvane: " + kToldOfSansSerif + "\n");
    // Stops the test on failure, since systemMessages[0] below needs an element to read.
    ASSERT_EQ(sim.systemMessages.size(), 1u);
    EXPECT_EQ(sim.systemMessages[0].text, kToldOfSansSerif);
    EXPECT_EQ(sim.systemMessages[0].caption, "morvane");
    EXPECT_EQ(sim.systemMessages[0].flags, platform::kMbIconError);
    EXPECT_TRUE(sim.messageBoxes.empty()) << "none of our boxes, which need the font";
}

TEST_F(MissingFontTest, WithoutABoxOfTheSystemsStandardErrorAlone) {
    // Must come before TellMissingFace, which then has standard error as its one way to speak.
    sim.hasSystemMessageBox = false;
    ::testing::internal::CaptureStderr();
    shell::TellMissingFace({"Courier New", "Liberation Mono", "fonts-liberation"}, "morvane");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "morvane: Can't find the font Liberation Mono (for Courier New),\n"
              "nor any other to write the game's texts in.\n"
              "It comes with the Debian package fonts-liberation.\n");
    EXPECT_TRUE(sim.systemMessages.empty());
    EXPECT_TRUE(sim.messageBoxes.empty());
}

TEST(MissingFontText, AFaceOfNoKnownPackageIsNamedAlone) {
    // Equal first and second names drop the "(for ...)" part, and an empty package drops the last
    // line together with the newline before it.
    EXPECT_EQ(shell::MissingFaceText({"Wingdings", "Wingdings", ""}),
              "Can't find the font Wingdings,\nnor any other to write the game's texts in.");
}

// With the system's fonts the faces the game needs are found.
TEST(MissingFontText, TheInstalledFacesAreFound) {
    // nullopt stands for nothing missing, so the case depends on the fonts installed where it
    // runs.
    EXPECT_EQ(platform::FirstMissingFace({"MS Sans Serif", "Courier New"}), std::nullopt);
}

}  // namespace
