// SPDX-License-Identifier: MIT
#include "cli/signals.h"

#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace velk::cli {

namespace {

sigset_t StopSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

StopSignals::StopSignals()
{
    // Blocking these signals before creating the signalfd stops their default action from ending
    // the process. Instead they stay pending and show up as readable data on fd_.
    const sigset_t set = StopSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    fd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

StopSignals::~StopSignals()
{
    if (fd_ >= 0) ::close(fd_);
}

bool StopSignals::Pending() const
{
    if (received_ != 0) return true;
    pollfd p{fd_, POLLIN, 0};
    // A zero timeout makes this a check, not a wait. A missing descriptor, a poll error or nothing
    // pending all answer false.
    if (fd_ < 0 || ::poll(&p, 1, 0) <= 0) return false;
    // Read it, for its name; the descriptor stays readable no longer, so the
    // answer is kept.
    signalfd_siginfo info{};
    // A short or failed read leaves received_ at 0, so the call still answers false.
    if (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        received_ = static_cast<int>(info.ssi_signo);
    return received_ != 0;
}

const char* StopSignals::Name() const
{
    switch (received_) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "";
    }
}

}  // namespace velk::cli
