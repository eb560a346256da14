// SPDX-License-Identifier: MIT
// The profile on Windows, through the system's own profile functions: a name
// without a directory lives in the Windows directory, and the remembered port
// and the port map read it as they do on Linux.
#include "settings/profile.h"

#include "device/port_map.h"
#include "settings/remembered_port.h"

#include <gtest/gtest.h>

#include <optional>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace velk {
namespace {

// A profile named after a program title of its own, in the Windows directory,
// removed again at the end.
class WindowsDirectoryProfile : public ::testing::Test {
protected:
    void SetUp() override {
        title_ = "velk-test-" + std::to_string(::GetCurrentProcessId());
        char dir[MAX_PATH] = {};
        ASSERT_GT(::GetWindowsDirectoryA(dir, MAX_PATH), 0u);
        file_ = std::filesystem::path(dir) / (title_ + ".INI");
        std::filesystem::remove(file_);
    }
    void TearDown() override { std::filesystem::remove(file_); }

    void Write(const std::string& text) {
        std::ofstream out(file_, std::ios::binary | std::ios::trunc);
        out << text;
    }

    std::string title_;
    std::filesystem::path file_;
};

TEST_F(WindowsDirectoryProfile, NameWithoutDirectoryIsTheWindowsDirectorysFile) {
    EXPECT_EQ(ProfilePath(title_), std::filesystem::path(title_ + ".INI"));
    EXPECT_FALSE(ProfilePath(title_).has_parent_path());
    Write("[Device]\r\nPort=COM12\r\n");
    EXPECT_EQ(Profile(ProfilePath(title_)).GetString("Device", "Port"), "COM12");
}

TEST_F(WindowsDirectoryProfile, RememberedPortAsTheWindowStoredIt) {
    const struct {
        const char* name;
        const char* text;  // nullptr: no file
        std::optional<std::string> port;
    } cases[] = {
        {"no file", nullptr, std::nullopt},
        {"no section", "[Other]\r\nPort=COM3\r\n", std::nullopt},
        {"no key", "[Device]\r\nBaud=9600\r\n", std::nullopt},
        {"empty value", "[Device]\r\nPort=\r\n", ""},
        {"names in any case", "[device]\r\nport=com12\r\n", "com12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file_);
        if (c.text != nullptr) Write(c.text);
        EXPECT_EQ(RememberedPort(ProfilePath(title_)), c.port);
    }
}

TEST_F(WindowsDirectoryProfile, WriteStringSetsOneEntryAndKeepsTheRest) {
    Write("; kept\r\n[Ports]\r\nCOM3=\\\\.\\COM9\r\n[Device]\r\nPort=COM1\r\n");
    ASSERT_TRUE(WriteString(ProfilePath(title_), "Device", "Port", "COM7"));
    const Profile profile(ProfilePath(title_));
    EXPECT_EQ(profile.GetString("Device", "Port"), "COM7");
    EXPECT_EQ(profile.GetString("Ports", "COM3"), "\\\\.\\COM9");
    std::ifstream in(file_, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("; kept"), std::string::npos);
}

TEST(ProfileText, ReadAsTheSystemReadsAFile) {
    const Profile profile = Profile::FromText("[Ports]\ncom5=\\\\.\\COM9\nCOM6=\n[ports]\nCOM5=later\n");
    EXPECT_EQ(profile.GetString("PORTS", "Com5"), "\\\\.\\COM9");  // the first of a name counts
    EXPECT_EQ(profile.GetString("Ports", "COM6"), "");                // present, empty
    EXPECT_EQ(profile.GetString("Ports", "COM7"), std::nullopt);
    EXPECT_EQ(profile.GetString("Ports", "COM7", "fallback"), "fallback");
}

TEST(ProfileText, PortMapEntriesOverrideTheDeviceNamespace) {
    const PortMap map(Profile::FromText("[Ports]\nCOM3=\\\\.\\COM9\nCOM4=\n"));
    EXPECT_EQ(map.DevicePath(3), "\\\\.\\COM9");
    EXPECT_EQ(map.DevicePath(4), std::nullopt);
    EXPECT_EQ(map.DevicePath(5), "\\\\.\\com5");
}

}  // namespace
}  // namespace velk
