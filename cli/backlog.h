// SPDX-License-Identifier: MIT
// A delivery target's spool as velk-cli opens it and speaks of it: where it
// lies, at most once a minute how many readings wait and since when, and at
// the end how many were delivered, wait and were dropped.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "cli/options.h"
#include "delivery/spool.h"

namespace velk::cli {

// The spool of one target ("mqtt-HOST_PORT-BOARD", "influx-HOST_PORT-DB")
// under --spool (or its default), or in memory with --no-spool; nullptr
// after saying why it cannot be opened.
std::unique_ptr<Spool> OpenTargetSpool(const Options& options, const std::string& key, std::string& where);

class Backlog {
public:
    // target: as messages name it ("MQTT 127.0.0.1:1883 /dev/pts/3").
    Backlog(std::string target, Spool& spool, std::string where)
        : target_(std::move(target)), spool_(spool), where_(std::move(where))
    {
    }
    // From the target's loop, as often as it likes.
    void Tick();
    // The closing note.
    void Summary();

private:
    std::string target_;
    Spool& spool_;
    std::string where_;
    std::chrono::steady_clock::time_point lastCheck_{}, lastSaid_{};
    bool said_ = false;
    std::uint64_t droppedSaid_ = 0;
};

}  // namespace velk::cli
