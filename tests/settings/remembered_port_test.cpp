// SPDX-License-Identifier: MIT
// The remembered port, as the command line reads the window's choice.
#include "settings/remembered_port.h"

#include "settings/profile.h"

#include <gtest/gtest.h>

#include <optional>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace velk {
namespace {

namespace fs = std::filesystem;

TEST(RememberedPort, AsTheWindowStoredItInItsProfile) {
    // A directory of its own becomes XDG_CONFIG_HOME, so RememberedPort without an argument reads
    // velk.INI there, and both calls below read the same file.
    const fs::path dir = fs::path(::testing::TempDir()) / ("velk-remembered-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = oldXdg != nullptr ? oldXdg : "";
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    const fs::path file = dir / "velk.INI";

    const struct {
        const char* name;
        const char* text;  // nullptr: no file
        std::optional<std::string> port;
    } cases[] = {
        {"no file", nullptr, std::nullopt},
        {"no key", "[Device]\nBaud=9600\n", std::nullopt},
        {"empty value", "[Device]\nPort=\n", ""},
        {"names in any case", "[device]\nport=com12\n", "com12"},
        {"automatic detection", "[Device]\nPort=(自動認識)\n", "(自動認識)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        // A null text leaves the file removed, which gives the no-file case.
        if (c.text != nullptr) std::ofstream(file) << c.text;
        // The default-path and explicit-path forms must agree on every row, and an empty value
        // stays "" rather than becoming nullopt.
        EXPECT_EQ(RememberedPort(), c.port);
        EXPECT_EQ(RememberedPort(file), c.port);
    }
    // What the window writes on closing is what is read.
    ASSERT_TRUE(WriteString(ProfilePath(kWindowProgram), "Device", "Port", "COM7"));
    // The window's profile, found through ProfilePath, is the same file RememberedPort reads.
    EXPECT_EQ(RememberedPort(), "COM7");

    // The previous XDG_CONFIG_HOME is put back, or removed if there was none, before the directory
    // is deleted.
    if (oldXdg != nullptr)
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace velk
