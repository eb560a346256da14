// SPDX-License-Identifier: MIT
#include "cli/mqtt.h"

#include "cli/secrets.h"

#include <cctype>
#include <cstdlib>
#include <iostream>

#ifdef VELK_HAVE_MQTT
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mosquitto.h>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

#include "cli/backlog.h"
#include "cli/output.h"
#include "cli/tls_probe.h"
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
        const auto lines = ReadSecretFile(o.mqttAuth);
        if (!lines) return std::nullopt;
        if (lines->empty() || lines->front().empty()) {
            std::cerr << "velk-cli: " << o.mqttAuth << ": no user name on its first line\n";
            return std::nullopt;
        }
        return std::optional(MqttCredentials{lines->front(), lines->size() > 1 ? (*lines)[1] : std::string()});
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

using Clock = std::chrono::steady_clock;

// Readings handed to the client at a time and not yet acknowledged.
constexpr std::size_t kWindow = 100;

class MosquittoBoard : public MqttBoard {
public:
    MosquittoBoard(const Options& o, const std::string& board)
        : board_(board), base_(o.topic + "/" + TopicName(board)), qos_(o.qos), server_(o.mqtt)
    {
        host_ = o.mqtt;
        port_ = o.mqttTls ? 8883 : 1883;
        if (const auto colon = o.mqtt.rfind(':'); colon != std::string::npos && o.mqtt.find(']') == std::string::npos) {
            host_ = o.mqtt.substr(0, colon);
            port_ = std::atoi(o.mqtt.c_str() + colon + 1);
        }
        if (o.mqttTls) tls_ = TlsFiles{o.mqttCafile, o.mqttCapath, o.mqttCert, o.mqttKey};
    }
    ~MosquittoBoard() override
    {
        if (mosq_ != nullptr) {
            mosquitto_loop_stop(mosq_, true);
            mosquitto_destroy(mosq_);
        }
    }

    bool Open(const Options& o, const std::string& clientId, const std::optional<MqttCredentials>& credentials)
    {
        std::string where;
        spool_ = OpenTargetSpool(o, "mqtt-" + host_ + "_" + std::to_string(port_) + "-" + TopicName(board_), where);
        if (!spool_) return false;
        backlog_.emplace("MQTT " + server_ + " " + board_, *spool_, where);
        mosq_ = mosquitto_new(clientId.empty() ? nullptr : clientId.c_str(), true, this);
        if (mosq_ == nullptr) return Fail("cannot make an MQTT client");
        const std::string status = base_ + "/status";
        mosquitto_will_set(mosq_, status.c_str(), 4, "lost", 1, true);
        if (credentials) mosquitto_username_pw_set(mosq_, credentials->user.c_str(), credentials->password.c_str());
        if (tls_) {
            for (const std::string* file : {&tls_->cafile, &tls_->cert, &tls_->key})
                if (!file->empty() && ::access(file->c_str(), R_OK) != 0)
                    return Fail(*file + ": " + std::strerror(errno));
            // Neither a CA file nor a directory: the system's store.
            const bool system = tls_->cafile.empty() && tls_->capath.empty();
            if (system) mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            const auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
            int rc = mosquitto_tls_set(mosq_, orNull(tls_->cafile), system ? "/etc/ssl/certs" : orNull(tls_->capath),
                                       orNull(tls_->cert), orNull(tls_->key), nullptr);
            if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_opts_set(mosq_, 1, "tlsv1.2", nullptr);
            if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_insecure_set(mosq_, false);
            if (rc != MOSQ_ERR_SUCCESS) return Fail("MQTT: TLS to " + server_ + ": " + mosquitto_strerror(rc));
        }
        // A broker that went away is tried again every second: delivery
        // resumes soon after it is back, and what waits is in the spool.
        mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
        mosquitto_max_inflight_messages_set(mosq_, kWindow);
        mosquitto_connect_callback_set(mosq_, [](mosquitto*, void* self, int rc) {
            static_cast<MosquittoBoard*>(self)->Connected(rc);
        });
        mosquitto_publish_callback_set(mosq_, [](mosquitto*, void* self, int mid) {
            static_cast<MosquittoBoard*>(self)->Acknowledged(mid);
        });
        mosquitto_disconnect_callback_set(mosq_, [](mosquitto*, void* self, int rc) {
            static_cast<MosquittoBoard*>(self)->Disconnected(rc);
        });
        mosquitto_log_callback_set(mosq_, [](mosquitto*, void* self, int level, const char* text) {
            if (level == MOSQ_LOG_ERR && std::strstr(text, "OpenSSL") != nullptr)
                static_cast<MosquittoBoard*>(self)->TlsFailed();
        });
        const int rc = mosquitto_connect_async(mosq_, host_.c_str(), port_, 30);
        if (rc == MOSQ_ERR_TLS) TlsFailed();
        else if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO && rc != MOSQ_ERR_EAI)
            return Fail(std::string("MQTT: ") + mosquitto_strerror(rc));
        else if (rc != MOSQ_ERR_SUCCESS) Say("velk-cli: MQTT: " + server_ + " does not answer yet; trying again");
        if (mosquitto_loop_start(mosq_) != MOSQ_ERR_SUCCESS) return Fail("cannot start the MQTT client's thread");
        return true;
    }

    void Publish(const ReadingRecord& record) override
    {
        std::string json = JsonLine(record);
        json.pop_back();
        // Out from the run's loop (Tick): acquisition never waits on the client.
        spool_->Append(json, record.time);
    }

    void Tick() override
    {
        Pump();
        const auto now = Clock::now();
        // A killed velk-cli leaves its writes in the page cache; the sync is
        // for a machine that stops, and once a second costs little.
        if (now - lastSync_ >= std::chrono::seconds(1)) {
            spool_->Sync();
            lastSync_ = now;
        }
        {
            // Acknowledgements that never come (the client dropped what it
            // had in flight): the readings go out again.
            std::lock_guard lock(mutex_);
            if (connected_ && !inFlight_.empty() && now - lastProgress_ > std::chrono::seconds(10)) {
                inFlight_.clear();
                spool_->Rewind();
                lastProgress_ = now;
            }
        }
        backlog_->Tick();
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
        // What waits goes out (and is acknowledged) before the goodbye, while
        // it moves; a goodbye while acknowledgements are due can be lost with
        // the connection.
        auto progress = Clock::now();
        std::uint64_t left = spool_->Count().waiting;
        auto statusDue = [&] {
            std::lock_guard lock(mutex_);
            return !statusMids_.empty();
        };
        while (connected_ && (left > 0 || statusDue()) && Clock::now() - progress < std::chrono::seconds(3)) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const std::uint64_t now = spool_->Count().waiting;
            if (now < left) progress = Clock::now();
            left = now;
        }
        stopping_ = true;
        // The goodbye goes out on the client's thread: wait for it, or the
        // broker sees the connection drop and publishes the will.
        if (mosquitto_disconnect(mosq_) == MOSQ_ERR_SUCCESS)
            for (const auto until2 = Clock::now() + std::chrono::seconds(2); connected_ && Clock::now() < until2;)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        mosquitto_loop_stop(mosq_, false);
        spool_->Sync();
        backlog_->Summary();
    }

private:
    bool Fail(const std::string& why)
    {
        Say("velk-cli: " + why);
        return false;
    }
    // Hands the client what waits, up to the window.
    void Pump()
    {
        std::lock_guard pump(pumpMutex_);
        if (!connected_) return;
        const std::size_t room = kWindow - std::min<std::size_t>(kWindow, spool_->InFlight());
        if (room == 0) return;
        const std::string topic = base_ + "/reading";
        // Held while the client takes each one, so that its acknowledgement
        // (on the client's thread) finds it noted.
        std::lock_guard lock(mutex_);
        for (const Spool::Item& item : spool_->Take(room)) {
            int mid = 0;
            const int rc = mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(item.payload.size()),
                                             item.payload.data(), qos_, false);
            if (rc != MOSQ_ERR_SUCCESS) {
                // Not taken (the connection went meanwhile): all again later.
                inFlight_.clear();
                spool_->Rewind();
                return;
            }
            // QoS 0 has no acknowledgement: out is delivered.
            if (qos_ == 0) spool_->Ack(item.seq);
            else inFlight_[mid] = item.seq;
        }
    }
    void Acknowledged(int mid)
    {
        std::lock_guard lock(mutex_);
        lastProgress_ = Clock::now();
        if (const auto it = inFlight_.find(mid); it != inFlight_.end()) {
            spool_->Ack(it->second);
            inFlight_.erase(it);
        } else {
            statusMids_.erase(mid);
        }
    }
    void PublishStatus()
    {
        const std::string topic = base_ + "/status";
        int mid = 0;
        if (mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(status_.size()), status_.data(), 1, true) ==
            MOSQ_ERR_SUCCESS)
            statusMids_.insert(mid);
    }
    void Connected(int rc)
    {
        if (rc != 0) {
            const std::string why = "refused the connection: " + std::string(mosquitto_connack_string(rc));
            if (why != lastProblem_) Say("velk-cli: MQTT: " + server_ + " " + why);
            lastProblem_ = why;
            return;
        }
        if (everConnected_) Say("velk-cli: MQTT: connected to " + server_ + " again");
        everConnected_ = true;
        lastProblem_.clear();
        std::lock_guard lock(mutex_);
        connected_ = true;
        lastProgress_ = Clock::now();
        if (!status_.empty()) PublishStatus();
    }
    void Disconnected(int rc)
    {
        connected_ = false;
        {
            std::lock_guard lock(mutex_);
            statusMids_.clear();  // each connection publishes the status again
        }
        if (rc != 0 && !stopping_ && lastProblem_.empty()) {
            Say("velk-cli: MQTT: lost the connection to " + server_ + "; trying again every second");
            lastProblem_ = "lost";
        }
    }
    // Said once for each cause, however often the client tries again.
    void TlsFailed()
    {
        if (!tls_) return;
        std::string why = TlsHandshakeProblem(host_, port_, *tls_);
        if (why.empty()) why = "the TLS handshake failed";
        why = "TLS with " + server_ + " failed: " + why;
        if (why != lastProblem_) Say("velk-cli: MQTT: " + why);
        lastProblem_ = why;
    }

    std::string board_, base_;
    int qos_ = 0;
    std::string server_, host_;
    int port_ = 1883;
    std::optional<TlsFiles> tls_;
    mosquitto* mosq_ = nullptr;
    std::unique_ptr<Spool> spool_;
    std::optional<Backlog> backlog_;
    std::mutex pumpMutex_;
    std::mutex mutex_;
    std::string status_;  // the board's, to publish (again) on each connection
    std::set<int> statusMids_;  // published, not yet acknowledged
    std::map<int, std::uint64_t> inFlight_;  // message id -> spool seq
    Clock::time_point lastProgress_{}, lastSync_{};
    std::atomic<bool> connected_{false}, stopping_{false};
    bool everConnected_ = false;
    std::string lastProblem_;  // on the client's thread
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
    if (!client->Open(o, id, credentials)) return nullptr;
    return client;
}

#endif

}  // namespace velk::cli
