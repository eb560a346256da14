// SPDX-License-Identifier: MIT
// Readings to an MQTT broker (libmosquitto): each record as its JSON line on
// BASE/BOARD/reading, and a retained BASE/BOARD/status ("online" after the
// board's handshake, "offline" after a clean stop, "lost" as the
// connection's last will and when the board's link is lost). One client per
// board, since a connection has one will. Each reading goes through the
// board's spool and leaves it when the broker acknowledges it (QoS 1 and 2)
// or it is sent (QoS 0). The broker going away never holds up acquisition:
// the client tries again every second on a thread of its own, and the
// readings wait in the spool meanwhile.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/options.h"
#include "sensor/reading_record.h"

namespace velk::cli {

// The port's name reduced to letters, digits, "-" and "_": the BOARD of a topic.
std::string TopicName(const std::string& board);

// user and password from --mqtt-auth's file (first line the user, second the
// password) or from VELK_MQTT_USER and VELK_MQTT_PASSWORD; nullopt after
// saying why the file cannot be read.
struct MqttCredentials {
    std::string user;
    std::string password;
};
std::optional<std::optional<MqttCredentials>> LoadMqttCredentials(const Options& options);

class MqttBoard {
public:
    // Connects in the background; nullptr after saying why it cannot start.
    static std::unique_ptr<MqttBoard> Start(const Options& options, const std::optional<MqttCredentials>& credentials,
                                            const std::string& board);
    virtual ~MqttBoard() = default;
    virtual void Publish(const ReadingRecord& record) = 0;
    virtual void Status(const char* status) = 0;  // "online", "lost"
    // From the run's loop: hands out what waits, syncs the spool, says how
    // many wait.
    virtual void Tick() = 0;
    // "offline" (unless the board is lost: then "lost" stays), what waits
    // delivered while the broker takes it, then disconnects; says on
    // standard error how many readings were delivered, wait in the spool and
    // were dropped.
    virtual void Stop(bool boardLost) = 0;
};

}  // namespace velk::cli
