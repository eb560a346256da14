// SPDX-License-Identifier: MIT
#include "cli/mqtt.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>

#ifdef VELK_HAVE_MQTT
#include <atomic>
#include <chrono>
#include <mosquitto.h>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "cli/output.h"
#include "sensor/record_jsonl.h"
#endif

namespace velk::cli {

std::string TopicName(const std::string& board)
{
    std::string name;
    for (const char c : board)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') name += c;
    return name;
}

std::optional<std::optional<MqttCredentials>> LoadMqttCredentials(const Options& o)
{
    if (!o.mqttAuth.empty()) {
        std::ifstream in(o.mqttAuth);
        MqttCredentials c;
        if (!in || !std::getline(in, c.user) || c.user.empty()) {
            std::cerr << "velk-cli: " << o.mqttAuth << ": no user name on its first line\n";
            return std::nullopt;
        }
        std::getline(in, c.password);
        return std::optional(c);
    }
    const char* user = std::getenv("VELK_MQTT_USER");
    if (user == nullptr || *user == '\0') return std::optional<MqttCredentials>();
    const char* password = std::getenv("VELK_MQTT_PASSWORD");
    return std::optional(MqttCredentials{user, password != nullptr ? password : ""});
}

#ifndef VELK_HAVE_MQTT

std::unique_ptr<MqttBoard> MqttBoard::Start(const Options&, const std::optional<MqttCredentials>&, const std::string&)
{
    // The Windows build has no libmosquitto.
    std::cerr << "velk-cli: this build has no MQTT\n";
    return nullptr;
}

#else

namespace {

class MosquittoBoard : public MqttBoard {
public:
    MosquittoBoard(const Options& o, const std::string& board)
        : board_(board), base_(o.topic + "/" + TopicName(board)), qos_(o.qos), server_(o.mqtt)
    {
        host_ = o.mqtt;
        if (const auto colon = o.mqtt.rfind(':'); colon != std::string::npos && o.mqtt.find(']') == std::string::npos) {
            host_ = o.mqtt.substr(0, colon);
            port_ = std::atoi(o.mqtt.c_str() + colon + 1);
        }
    }
    ~MosquittoBoard() override
    {
        if (mosq_ != nullptr) {
            mosquitto_loop_stop(mosq_, true);
            mosquitto_destroy(mosq_);
        }
    }

    bool Open(const std::string& clientId, const std::optional<MqttCredentials>& credentials)
    {
        mosq_ = mosquitto_new(clientId.empty() ? nullptr : clientId.c_str(), true, this);
        if (mosq_ == nullptr) return Fail("cannot make an MQTT client");
        const std::string status = base_ + "/status";
        mosquitto_will_set(mosq_, status.c_str(), 4, "lost", 1, true);
        if (credentials) mosquitto_username_pw_set(mosq_, credentials->user.c_str(), credentials->password.c_str());
        // A broker that went away is tried again after 1 s, then twice as long
        // each time, up to half a minute.
        mosquitto_reconnect_delay_set(mosq_, 1, 30, true);
        mosquitto_connect_callback_set(mosq_, [](mosquitto*, void* self, int rc) {
            static_cast<MosquittoBoard*>(self)->Connected(rc);
        });
        mosquitto_publish_callback_set(mosq_, [](mosquitto*, void* self, int) {
            --static_cast<MosquittoBoard*>(self)->unsent_;
        });
        mosquitto_disconnect_callback_set(mosq_, [](mosquitto*, void* self, int rc) {
            static_cast<MosquittoBoard*>(self)->Disconnected(rc);
        });
        const int rc = mosquitto_connect_async(mosq_, host_.c_str(), port_, 30);
        if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO && rc != MOSQ_ERR_EAI)
            return Fail(std::string("MQTT: ") + mosquitto_strerror(rc));
        if (rc != MOSQ_ERR_SUCCESS) Say("velk-cli: MQTT: " + server_ + " does not answer yet; trying again");
        if (mosquitto_loop_start(mosq_) != MOSQ_ERR_SUCCESS) return Fail("cannot start the MQTT client's thread");
        return true;
    }

    void Publish(const ReadingRecord& record) override
    {
        std::string json = JsonLine(record);
        json.pop_back();
        const std::string topic = base_ + "/reading";
        ++unsent_;
        if (!connected_ ||
            mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(json.size()), json.data(), qos_, false) !=
                MOSQ_ERR_SUCCESS) {
            --unsent_;
            ++unpublished_;
        }
    }

    void Status(const char* status) override
    {
        std::lock_guard lock(mutex_);
        status_ = status;
        if (connected_) PublishStatus();
    }

    void Stop(bool boardLost) override
    {
        if (!boardLost) Status("offline");
        // Every message out (and acknowledged) before the goodbye, which
        // leaves the will unsent: a goodbye while acknowledgements are due
        // can be lost with the connection.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (connected_ && unsent_ > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stopping_ = true;
        // The goodbye goes out on the client's thread: wait for it, or the
        // broker sees the connection drop and publishes the will.
        if (mosquitto_disconnect(mosq_) == MOSQ_ERR_SUCCESS)
            for (const auto until2 = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                 connected_ && std::chrono::steady_clock::now() < until2;)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        mosquitto_loop_stop(mosq_, false);
        if (unpublished_ > 0)
            Say("velk-cli: MQTT: " + std::to_string(unpublished_.load()) + " readings of " + board_ +
                " could not be published");
    }

private:
    bool Fail(const std::string& why)
    {
        Say("velk-cli: " + why);
        return false;
    }
    void PublishStatus()
    {
        const std::string topic = base_ + "/status";
        ++unsent_;
        if (mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(status_.size()), status_.data(), 1,
                              true) != MOSQ_ERR_SUCCESS)
            --unsent_;
    }
    void Connected(int rc)
    {
        if (rc != 0) {
            Say("velk-cli: MQTT: " + server_ + " refused the connection: " + mosquitto_connack_string(rc));
            return;
        }
        if (everConnected_) Say("velk-cli: MQTT: connected to " + server_ + " again");
        everConnected_ = true;
        std::lock_guard lock(mutex_);
        connected_ = true;
        if (!status_.empty()) PublishStatus();
    }
    void Disconnected(int rc)
    {
        connected_ = false;
        unsent_ = 0;  // what was queued is not sent again on a new connection
        if (rc != 0 && !stopping_)
            Say("velk-cli: MQTT: lost the connection to " + server_ + "; trying again with a growing delay");
    }

    std::string board_, base_;
    int qos_ = 0;
    std::string server_, host_;
    int port_ = 1883;
    mosquitto* mosq_ = nullptr;
    std::mutex mutex_;
    std::string status_;  // the board's, to publish (again) on each connection
    std::atomic<bool> connected_{false}, stopping_{false};
    bool everConnected_ = false;
    std::atomic<long> unpublished_{0};
    std::atomic<long> unsent_{0};  // handed to the client, not yet out (or acknowledged)
};

}  // namespace

std::unique_ptr<MqttBoard> MqttBoard::Start(const Options& o, const std::optional<MqttCredentials>& credentials,
                                            const std::string& board)
{
    static const int init = mosquitto_lib_init();
    (void)init;
    auto client = std::make_unique<MosquittoBoard>(o, board);
    const std::string id = (o.clientId.empty() ? "velk-cli-" + std::to_string(::getpid()) : o.clientId) + "-" +
                           TopicName(board);
    if (!client->Open(id, credentials)) return nullptr;
    return client;
}

#endif

}  // namespace velk::cli
