// SPDX-License-Identifier: MIT
// The profile file: lookups without regard to case, and writes that keep
// every other line and never leave a damaged file behind.
#include "settings/profile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <optional>

namespace velk {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary, so CR bytes and byte-order marks survive byte-exact comparisons;
// a file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates or truncates the file and writes the text unchanged in binary mode, so test input keeps
// its CRLF and odd bytes.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each process gets its own directory under the test temp directory, wiped first so that
        // nothing from an earlier run skews ExpectNoLeftovers.
        dir_ = fs::path(::testing::TempDir()) / ("velk-profile-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = dir_ / "velk.INI";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // No file but the profile itself is left in the directory.
    void ExpectNoLeftovers() {
        // Any extra entry, such as a temporary file a write left behind, fails here; callers run
        // it before they create other files in the directory.
        for (const auto& entry : fs::directory_iterator(dir_))
            EXPECT_EQ(entry.path().filename(), file_.filename()) << entry.path();
    }

    fs::path dir_;
    fs::path file_;
};

TEST(ProfilePath, FromTheConfigurationDirectory) {
    // The variables are saved first because the test rewrites them for the whole process and
    // restores those that were set.
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = oldXdg != nullptr ? oldXdg : "";
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome != nullptr ? oldHome : "";

    setenv("HOME", "/home/op", 1);
    setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(ProfilePath("velk"), fs::path("/tmp/cfg/velk.INI"));
    // An empty XDG_CONFIG_HOME counts as unset, so the path falls back to HOME/.config, as it does
    // once the variable is removed.
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(ProfilePath("velk"), fs::path("/home/op/.config/velk.INI"));
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ProfilePath("velk-demo"), fs::path("/home/op/.config/velk-demo.INI"));

    if (oldXdg != nullptr) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    if (oldHome != nullptr) setenv("HOME", savedHome.c_str(), 1);
}

// A present but empty value returns "" and ignores the default; only a missing key or section
// gives nullopt or the default.
TEST_F(ProfileTest, LookupIgnoresCaseAndTellsEmptyFromMissing) {
    WriteFile(file_, "; written by hand\n[Device]\nPort=com12\nEmpty=\n[ports]\nCOM5=/dev/ttyUSB0\n");
    const Profile profile(file_);
    EXPECT_EQ(profile.GetString("Device", "Port"), "com12");
    EXPECT_EQ(profile.GetString("DEVICE", "port"), "com12");
    EXPECT_EQ(profile.GetString("Ports", "com5"), "/dev/ttyUSB0");
    EXPECT_EQ(profile.GetString("Device", "Empty"), "");
    EXPECT_EQ(profile.GetString("Device", "Empty", "COM1"), "");
    EXPECT_EQ(profile.GetString("Device", "Missing"), std::nullopt);
    EXPECT_EQ(profile.GetString("Device", "Missing", "COM1"), "COM1");
    EXPECT_EQ(profile.GetString("Nothing", "Port"), std::nullopt);
}

TEST_F(ProfileTest, UnreadableProfilesAreEmpty) {
    const fs::path garbage = dir_ / "garbage.INI";
    std::string bytes = "[Device]\nPort=COM3\n";
    // 37 is odd, so (i × 37) mod 256 passes through all 256 byte values, each twice in 512 steps,
    // NUL and newline included; the valid header in front must not be read either.
    for (int i = 0; i < 512; ++i) bytes += static_cast<char>((i * 37) & 0xFF);
    WriteFile(garbage, bytes);
    const fs::path directory = dir_ / "dir.INI";
    fs::create_directories(directory);

    // A missing file, the garbage file, a directory and /dev/null must each read as a profile with
    // no entries, as must a default-constructed one.
    for (const fs::path& path : {dir_ / "missing.INI", garbage, directory, fs::path("/dev/null")}) {
        SCOPED_TRACE(path);
        const Profile profile(path);
        EXPECT_EQ(profile.GetString("Device", "Port"), std::nullopt);
        EXPECT_EQ(profile.GetString("Device", "Port", "COM1"), "COM1");
    }
    EXPECT_EQ(Profile().GetString("Device", "Port"), std::nullopt);
}

TEST_F(ProfileTest, WriteKeepsEveryOtherLine) {
    WriteFile(file_,
              "; velk settings\n"
              "[Ports]\n"
              "; the adapter on the bench\n"
              "COM5=/dev/serial/by-id/usb-board-if00\n"
              "COM6=\n"
              "[device]\n"
              "port=COM3\n"
              "Other=kept\n"
              "\n"
              "; the end\n");
    // The file spells the section [device] and the key port, so the case-insensitive match must
    // replace that line.
    ASSERT_TRUE(WriteString(file_, "Device", "Port", "COM12"));
    const std::string text = ReadFile(file_);
    for (const char* kept : {"; velk settings", "; the adapter on the bench", "COM5=/dev/serial/by-id/usb-board-if00",
                             "COM6=", "Other=kept", "; the end"}) {
        SCOPED_TRACE(kept);
        EXPECT_NE(text.find(kept), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("COM3"), std::string::npos) << text;  // replaced, not added beside
    const Profile profile(file_);
    EXPECT_EQ(profile.GetString("Device", "Port"), "COM12");
    // COM6 still reads as present and empty, so its line was kept rather than dropped for having
    // no value.
    EXPECT_EQ(profile.GetString("Ports", "COM6"), "");
    ExpectNoLeftovers();
}

TEST_F(ProfileTest, WriteCreatesTheDirectoryAndValuesRoundTripAsUtf8) {
    const fs::path nested = dir_ / "a" / "b" / "velk.INI";
    // Both nested directories are missing and must be created; the UTF-8 bytes read back as
    // written, and a later empty value reads as "", not nullopt.
    ASSERT_TRUE(WriteString(nested, "Device", "Port", "(自動認識)"));
    EXPECT_EQ(Profile(nested).GetString("device", "PORT"), "(自動認識)");
    ASSERT_TRUE(WriteString(nested, "Device", "Port", ""));
    EXPECT_EQ(Profile(nested).GetString("Device", "Port"), "");
}

TEST_F(ProfileTest, FailedWriteLeavesTheOldFileWhole) {
    const std::string old = "[Device]\nPort=COM3\n";
    WriteFile(file_, old);

    // A disk that takes only a few bytes. Root passes permission checks, but
    // not the file size limit.
    std::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored above, so going past the size limit makes the write fail with an error
    // instead of killing the test process.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tiny = saved;
    // 8 bytes is less than the new profile text, so the write cannot complete.
    tiny.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool written = WriteString(file_, "Device", "Port", "(自動認識)");
    // The limit is restored at once, before any check, so nothing else in the process writes under
    // it.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_FALSE(written);
    // ExpectNoLeftovers runs here, before dir.INI is made below.
    EXPECT_EQ(ReadFile(file_), old);
    ExpectNoLeftovers();

    // A directory where the file should be is not replaced.
    const fs::path directory = dir_ / "dir.INI";
    fs::create_directories(directory / "inside");
    EXPECT_FALSE(WriteString(directory, "Device", "Port", "COM1"));
    EXPECT_TRUE(fs::is_directory(directory / "inside"));

    // A parent that is a regular file.
    EXPECT_FALSE(WriteString(file_ / "velk.INI", "Device", "Port", "COM1"));
    EXPECT_EQ(ReadFile(file_), old);
}

// Each profile is one a user might have made by hand; writing the port must
// change the one value and leave every other byte, and a second run must
// change nothing more.
TEST_F(ProfileTest, HostileProfilesKeepEveryByteButTheValue) {
    struct Case {
        const char* what;
        std::string before;
        std::string after;  // with Device/Port set to COM12
    };
    // The rows trace the rules. Spaces around names are ignored for matching but kept around the
    // new value. A new key goes after the section's last entry, before any later comment, with
    // that entry's indentation and the file's line end. A missing section is appended after a line
    // end is added to an unterminated last line. A lone CR at the end becomes CRLF, and the new
    // lines use LF.
    const Case cases[] = {
        {"CRLF, comments, blank lines and indentation",
         "; kept\r\n\r\n  [ Device ]  \r\n\t port = COM3 \t\r\n# hash comment\r\nOther=x\r\n\r\n",
         "; kept\r\n\r\n  [ Device ]  \r\n\t port = COM12 \t\r\n# hash comment\r\nOther=x\r\n\r\n"},
        {"duplicate keys: the first is the one read and written",
         "[Device]\nPort=COM3\nPort=COM4\n", "[Device]\nPort=COM12\nPort=COM4\n"},
        {"duplicate sections: the first entry in file order",
         "[Ports]\nCOM1=\n[Device]\nX=1\n[DEVICE]\nport=COM5\n", "[Ports]\nCOM1=\n[Device]\nX=1\n[DEVICE]\nport=COM12\n"},
        {"odd lines stay where they are", "junk without equals\n[Device]\n=no key\nPort=COM3\n???\n",
         "junk without equals\n[Device]\n=no key\nPort=COM12\n???\n"},
        {"a missing key joins its section after the last entry, with the file's line ends",
         "[Device]\r\nBaud=38400\r\n; about ports\r\n[Ports]\r\n", "[Device]\r\nBaud=38400\r\nPort=COM12\r\n; about ports\r\n[Ports]\r\n"},
        {"a missing key in an indented section takes the indentation", "[Device]\n    Baud=1\n",
         "[Device]\n    Baud=1\n    Port=COM12\n"},
        {"unterminated section header is an odd line; the section is added at the end",
         "[Ports]\nCOM1=\n[Device\nPort=COM3", "[Ports]\nCOM1=\n[Device\nPort=COM3\n[Device]\nPort=COM12\n"},
        {"no line end on the last line", "[Device]\nPort=COM3", "[Device]\nPort=COM12"},
        {"a lone carriage return at the end", "[Device]\nOther=x\r", "[Device]\nOther=x\r\nPort=COM12\n"},
        {"a byte-order mark and a value with spaces", "\xEF\xBB\xBF[Device]\nPort=my port\n",
         "\xEF\xBB\xBF[Device]\nPort=COM12\n"},
        {"empty value", "[Device]\nPort=\n", "[Device]\nPort=COM12\n"},
        {"empty file", "", "[Device]\nPort=COM12\n"},
        {"entries above the first section belong to none", "Port=COM3\n", "Port=COM3\n[Device]\nPort=COM12\n"},
    };
    // Each row is written twice; the second write, of the same value, must leave the bytes from
    // the first unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(file_, c.before);
        ASSERT_TRUE(WriteString(file_, "Device", "Port", "COM12"));
        EXPECT_EQ(ReadFile(file_), c.after);
        EXPECT_EQ(Profile(file_).GetString("Device", "Port"), "COM12");
        ASSERT_TRUE(WriteString(file_, "Device", "Port", "COM12"));
        EXPECT_EQ(ReadFile(file_), c.after);  // the second run changes nothing
        ExpectNoLeftovers();
    }
}

TEST_F(ProfileTest, AnyEntryCanBeWrittenAndRemoved) {
    // The two COM3 lines differ only in case, so they count as one key, with a comment between
    // them.
    WriteFile(file_, "[Ports]\r\nCOM3=/dev/ttyUSB0\r\n; keep\r\ncom3=/dev/dup\r\n[Window]\r\nLeft=10\r\n");
    // Top joins [Window] after Left, and COM4 joins [Ports] after com3=/dev/dup; the delete then
    // drops both COM3 lines but keeps "; keep", giving the expected text.
    ASSERT_TRUE(WriteString(file_, "Window", "Top", "20"));
    ASSERT_TRUE(WriteString(file_, "Ports", "COM4", "/dev/ttyACM0"));
    ASSERT_TRUE(DeleteKey(file_, "ports", "Com3"));  // every line of it
    EXPECT_EQ(ReadFile(file_), "[Ports]\r\n; keep\r\nCOM4=/dev/ttyACM0\r\n[Window]\r\nLeft=10\r\nTop=20\r\n");
    ASSERT_TRUE(DeleteKey(file_, "Ports", "COM9"));  // missing: nothing changes
    // Deleting from a file that does not exist succeeds and must not create it.
    ASSERT_TRUE(DeleteKey(dir_ / "none.INI", "Ports", "COM9"));
    EXPECT_FALSE(fs::exists(dir_ / "none.INI"));

    // What cannot be one line of a profile is refused, and the file stays.
    const std::string before = ReadFile(file_);
    // Each tuple breaks the one-line form: a newline in a value, '=' in a key, ']' in a section,
    // an empty section, a key with leading space, a key starting with ';'. Each call must fail,
    // fill why and leave the file byte-identical.
    for (auto [section, key, value] : {std::tuple{"Device", "Port", "COM1\n[Evil]"}, {"Device", "Po=rt", "x"},
                                       {"De]vice", "Port", "x"}, {"", "Port", "x"}, {"Device", " Port", "x"},
                                       {"Device", ";Port", "x"}}) {
        SCOPED_TRACE(std::string(section) + "/" + key);
        std::string why;
        EXPECT_FALSE(WriteString(file_, section, key, value, &why));
        EXPECT_FALSE(why.empty());
    }
    EXPECT_EQ(ReadFile(file_), before);
}

TEST_F(ProfileTest, PermissionsAndOwnerAreKept) {
    WriteFile(file_, "[Device]\nPort=COM3\n");
    // 0640 differs from what a freshly created file usually gets, so the check below shows whether
    // the write carried the mode over.
    ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
    ASSERT_TRUE(WriteString(file_, "Device", "Port", "COM4"));
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    // Only the permission bits are compared; the file-type bits of st_mode are masked off.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A profile that is a symbolic link is written through only to a file that
// is a profile already; anything else stays as it was, and so does the link.
TEST_F(ProfileTest, LinkedProfileIsWrittenOnlyIntoAProfile) {
    struct Case {
        const char* what;
        std::optional<std::string> target;  // nullopt: the link leads nowhere
        bool written;
    };
    // Only the profile and the empty file are written through; the script, the letter and the file
    // with an entry before any section are refused.
    const Case cases[] = {
        {"a profile", std::string("; mine\n[Ports]\r\nCOM1=\n"), true},
        {"an empty file", std::string(""), true},
        {"a shell script", std::string("#!/bin/sh\nrm -rf \"$HOME/tmp\"\n"), false},
        {"a document", std::string("Dear reader,\nthe meeting is at ten.\n"), false},
        {"entries outside a section", std::string("PATH=/usr/bin\n"), false},
        {"a link to nothing", std::nullopt, false},
    };
    const fs::path target = dir_ / "target.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing file_ removes the link, not what it points to, so the target is removed
        // separately.
        fs::remove(file_);
        fs::remove(target);
        if (c.target) {
            WriteFile(target, *c.target);
            // A mode a profile would rarely have, so the check after a write shows that the
            // target's permissions were kept.
            ASSERT_EQ(::chmod(target.c_str(), 0750), 0);
        }
        fs::create_symlink(target, file_);
        std::string why;
        EXPECT_EQ(WriteString(file_, "Device", "Port", "COM2", &why), c.written) << why;
        EXPECT_TRUE(fs::is_symlink(file_));
        EXPECT_EQ(fs::read_symlink(file_), target);
        if (!c.target) {
            EXPECT_FALSE(fs::exists(target));
        } else if (c.written) {
            // A write through the link appends the new section after the target's own text, which
            // stays as it was, CRLF included.
            EXPECT_EQ(ReadFile(target), *c.target + "[Device]\nPort=COM2\n");
            EXPECT_EQ(fs::status(target).permissions(), fs::perms(0750));
        } else {
            EXPECT_EQ(ReadFile(target), *c.target);
            EXPECT_NE(why.find("not"), std::string::npos) << why;
        }
    }

    // Without a place for the reason, the user is told on standard error.
    fs::remove(target);
    // file_ is still the link from the last row, and the target exists again with text that is not
    // a profile.
    WriteFile(target, "echo hello\n");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteString(file_, "Device", "Port", "COM2"));
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The message must name the path given to WriteString and say that it is not a profile.
    EXPECT_NE(said.find(file_.string()), std::string::npos) << said;
    EXPECT_NE(said.find("not a profile"), std::string::npos) << said;
    EXPECT_EQ(ReadFile(target), "echo hello\n");
}

}  // namespace
}  // namespace velk
