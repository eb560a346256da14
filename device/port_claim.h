// SPDX-License-Identifier: MIT
// Who else holds a terminal, and the UUCP lock by which we show that we hold
// one: what OpenDevice asks before it writes a byte or changes a setting.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace velk {

// Where UUCP lock files live: $VELK_LOCK_DIR when set and not empty, else
// /run/lock, else /var/lock (Debian links the one to the other).
std::filesystem::path LockDirectory();

// "LCK.." and the device's name below /dev, "/" written as "_": LCK..ttyUSB0,
// LCK..pts_3. The path is taken as it is; callers resolve links first.
std::string LockFileName(const std::string& devicePath);

// The process id a lock file names: ten characters of ASCII digits padded
// with spaces and a line feed, a bare number followed by more lines, or the
// four bytes of an old binary lock. nullopt when it names none.
std::optional<pid_t> ReadLockPid(const std::string& content);

struct PortHolder {
    pid_t pid = 0;
    std::string command;  // from /proc/<pid>/comm; empty when unknown
    std::string how;      // "a lock file", "an open descriptor"
    // "minicom (pid 1234, by a lock file)"
    std::string Describe() const;
};

// A live process other than this one whose lock file names the terminal
// (under the path given, under its resolved path, or under the resolved
// path's last name). A lock whose process is gone is not a holder.
std::optional<PortHolder> LockHolder(const std::string& devicePath);

// A process other than this one with the terminal that `fd` has open open
// itself, found through /proc/<pid>/fd. A process that holds the master side
// of a pseudo-terminal is the device, not a competitor, whatever else of the
// terminal it holds. Processes whose descriptors we may not see are not found.
std::optional<PortHolder> OpenHolder(int fd);

// Takes the lock file for the terminal; nullopt when done, or when no lock
// can be made in the directory (the port is then used without one). A live
// holder found while taking it is returned: the port is busy.
std::optional<PortHolder> TakeLock(const std::string& devicePath, std::filesystem::path* taken);

// Removes a lock file taken by this process; one that names another process
// stays.
void ReleaseLock(const std::filesystem::path& lockFile);

}  // namespace velk
