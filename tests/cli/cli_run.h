// SPDX-License-Identifier: MIT
// velk-cli run as a program, its standard output and error read through pipes.
#pragma once

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace velk::test {

class CliRun {
public:
    // `prefix`: a command that runs velk-cli, such as setpriv with its options.
    explicit CliRun(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {})
    {
        int outPipe[2], errPipe[2];
        if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
        std::vector<std::string> all = prefix;
        all.push_back(VELK_CLI_PROGRAM);
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        out_ = outPipe[0];
        err_ = errPipe[0];
    }
    ~CliRun()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }
    CliRun(const CliRun&) = delete;
    CliRun& operator=(const CliRun&) = delete;

    bool ok() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The reader of standard output goes away, as head does after its lines.
    void CloseOutput()
    {
        if (out_ >= 0) ::close(out_);
        out_ = -1;
    }
    void Signal(int sig) const { ::kill(pid_, sig); }

    // Reads until standard output holds `lines` complete lines, or the wait ends.
    bool WaitForLines(std::size_t lines, int timeoutMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Lines(out) < lines) {
            if (!Pump(deadline)) return false;
        }
        return true;
    }

    // Exit status after reading everything; -1 when it did not end in time
    // or ended by a signal.
    int Wait(int timeoutMs = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out_ >= 0 || err_ >= 0)
            if (!Pump(deadline)) return -1;
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string out;
    std::string err;

private:
    static std::size_t Lines(const std::string& s)
    {
        std::size_t n = 0;
        for (char c : s) n += c == '\n';
        return n;
    }
    // One wait for either pipe; false when the deadline passed.
    bool Pump(std::chrono::steady_clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (::poll(p, 2, static_cast<int>(left.count())) <= 0) return false;
        Take(p[0], out_, out);
        Take(p[1], err_, err);
        return true;
    }
    static void Take(const pollfd& p, int& fd, std::string& into)
    {
        if (fd < 0 || p.revents == 0) return;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) into.append(buf, static_cast<std::size_t>(n));
        else {
            ::close(fd);
            fd = -1;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

}  // namespace velk::test
