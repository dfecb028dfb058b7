// Kestrune --list for serial ports: one line per port, opened or why not, and the count opened.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FarEnd.h"
#include "serial/SerialSurvey.h"

namespace {

// One call surveys three ports with different fates: a pseudo-terminal that opens, a path with
// nothing there and an ordinary file. Only the first counts, hence the result 1.
TEST(SerialSurveyTest, EachPortIsListedOpenedOrWithTheReason) {
    char name[] = "/tmp/kestrune-serial-survey.XXXXXX";
    // mkdtemp writes the folder's real name over the X's, so the name has to be a writable array.
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::filesystem::path folder = name;
    FarEnd far((folder / "port").string());
    ASSERT_TRUE(far.PlugIn());
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // survey.
    std::ofstream(folder / "file") << "x";
    std::vector<SerialPortSetting> ports(3);
    std::string error;
    ASSERT_TRUE(ParseSerialPortSetting(far.Link() + " 115200 8N1 Office 3", ports[0], error));
    // Parsing accepts a path where nothing exists; only the survey finds that out.
    ASSERT_TRUE(ParseSerialPortSetting((folder / "gone").string() + " 9600 8N1", ports[1], error));
    ASSERT_TRUE(ParseSerialPortSetting((folder / "file").string() + " 9600 8N1", ports[2], error));

    std::string lines;
    EXPECT_EQ(ListSerialPorts(ports, lines), 1);
    EXPECT_EQ(lines, "\"Office 3\" on serial port " + far.Link() +
                         ": opened\n\"gone\" on serial port " + (folder / "gone").string() +
                         ": not opened: No such file or directory\n\"file\" on serial port " +
                         (folder / "file").string() +
                         ": not opened: not a serial port (no character device)\n");
    far.Unplug();
    std::filesystem::remove_all(folder);
}

}  // namespace
