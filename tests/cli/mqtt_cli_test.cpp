// SPDX-License-Identifier: MIT
// velk-cli's readings and statuses through a real MQTT broker: the test
// starts mosquitto on a free loopback port and subscribes to what arrives.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mosquitto.h>
#include <mutex>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "simulator/simulated_board.h"
#include "tests/cli/cli_run.h"
#include "tests/support/loopback.h"
#include "tests/support/test_root.h"
#include "tests/support/texts.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool Listening(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// mosquitto on 127.0.0.1:port, no persistence; Stop and Start again at will.
class Broker {
public:
    explicit Broker(std::string program) : program_(std::move(program)), port_(FreePort())
    {
        dir_ = TestRoot() / ("mqtt-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        std::ofstream(dir_ / "mosquitto.conf") << "listener " << port_ << " 127.0.0.1\n"
                                               << "allow_anonymous true\npersistence false\n";
    }
    ~Broker()
    {
        Stop();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    bool Start()
    {
        const std::string conf = (dir_ / "mosquitto.conf").string(), log = (dir_ / "mosquitto.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<std::string> args = {program_, "-c", conf};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; pid_ > 0 && i < 100; ++i) {
            if (Listening(port_)) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    void Stop()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    int port() const { return port_; }

private:
    std::string program_;
    fs::path dir_;
    int port_;
    pid_t pid_ = -1;
};

struct Message {
    std::string topic, payload;
    bool retained;
};

// A client subscribed to velk/# that keeps every message.
class Subscriber {
public:
    explicit Subscriber(int port)
    {
        mosquitto_lib_init();
        m_ = mosquitto_new(nullptr, true, this);
        mosquitto_message_callback_set(m_, [](mosquitto*, void* self, const mosquitto_message* msg) {
            auto* s = static_cast<Subscriber*>(self);
            std::lock_guard lock(s->mutex_);
            s->messages_.push_back({msg->topic, std::string(static_cast<const char*>(msg->payload),
                                                            static_cast<std::size_t>(msg->payloadlen)),
                                    msg->retain});
            s->changed_.notify_all();
        });
        mosquitto_subscribe_callback_set(m_, [](mosquitto*, void* self, int, int, const int*) {
            auto* s = static_cast<Subscriber*>(self);
            std::lock_guard lock(s->mutex_);
            s->subscribed_ = true;
            s->changed_.notify_all();
        });
        mosquitto_connect_callback_set(m_, [](mosquitto* m, void*, int rc) {
            if (rc == 0) mosquitto_subscribe(m, nullptr, "velk/#", 1);
        });
        mosquitto_connect(m_, "127.0.0.1", port, 30);
        mosquitto_loop_start(m_);
    }
    ~Subscriber()
    {
        mosquitto_disconnect(m_);
        mosquitto_loop_stop(m_, false);
        mosquitto_destroy(m_);
    }
    bool WaitSubscribed()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return subscribed_; });
    }
    // Waits until pred holds for the messages so far.
    template <typename P>
    bool WaitFor(P pred, std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return pred(messages_); });
    }
    std::vector<Message> Messages()
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    mosquitto* m_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
    bool subscribed_ = false;
};


std::unique_ptr<sim::SimulatedBoard> StartBoardAt(const fs::path& link = {})
{
    sim::BoardOptions options;
    options.seed = 11;
    options.link = link;
    auto board = std::make_unique<sim::SimulatedBoard>(options);
    if (!board->Open() || !board->Start()) return nullptr;
    return board;
}

std::string LastStatus(const std::vector<Message>& messages, const std::string& topic)
{
    std::string status;
    for (const auto& m : messages)
        if (m.topic == topic) status = m.payload;
    return status;
}

class VelkCliMqtt : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string program = FindProgram("mosquitto");
        if (program.empty()) GTEST_SKIP() << "mosquitto is not installed (Debian's mosquitto package): no broker";
        broker_ = std::make_unique<Broker>(program);
        ASSERT_TRUE(broker_->Start());
        server_ = "127.0.0.1:" + std::to_string(broker_->port());
    }
    std::unique_ptr<Broker> broker_;
    std::string server_;
};

TEST_F(VelkCliMqtt, EveryReadingOfTwoBoardsArrivesWithTheirRetainedStatus)
{
    const fs::path link = TestRoot() / "lab bench,2";
    auto a = StartBoardAt(link);
    auto b = StartBoardAt();
    ASSERT_TRUE(a && b);
    Subscriber live(broker_->port());
    ASSERT_TRUE(live.WaitSubscribed());
    CliRun cli({"--port", link.string(), "--port", b->DevicePath(), "--format", "jsonl", "stream", "--count", "5",
                "--mqtt", server_, "--qos", "1"});
    ASSERT_EQ(cli.Wait(), 0) << cli.err;
    const auto lines = SplitLines(cli.out);
    ASSERT_EQ(lines.size(), 10u) << cli.out;

    // The BOARD of a topic: the port's name reduced to letters, digits, - and _.
    auto topicName = [](const std::string& port) {
        std::string t;
        for (char c : port)
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') t += c;
        return t;
    };
    const std::string ta = "velk/" + topicName(link.string()), tb = "velk/" + topicName(b->DevicePath());
    ASSERT_EQ(ta.find_first_of(" ,"), std::string::npos);
    auto readings = [](const std::vector<Message>& ms, const std::string& topic) {
        std::vector<std::string> p;
        for (const auto& m : ms)
            if (m.topic == topic + "/reading") p.push_back(m.payload);
        return p;
    };
    ASSERT_TRUE(live.WaitFor([&](const auto& ms) { return readings(ms, ta).size() + readings(ms, tb).size() >= 10; }));
    const auto messages = live.Messages();
    std::vector<std::string> expectA, expectB;
    for (const auto& line : lines)
        (nlohmann::json::parse(line)["board"] == link.string() ? expectA : expectB).push_back(line);
    EXPECT_EQ(readings(messages, ta), expectA) << "each reading once, in order, as its JSON line";
    EXPECT_EQ(readings(messages, tb), expectB);
    EXPECT_EQ(LastStatus(messages, ta + "/status"), "offline");

    // A client that comes later finds the retained status.
    Subscriber later(broker_->port());
    ASSERT_TRUE(later.WaitFor([&](const auto& ms) { return ms.size() >= 2; }));
    for (const auto& m : later.Messages()) {
        EXPECT_TRUE(m.retained) << m.topic;
        EXPECT_EQ(m.payload, "offline") << m.topic;
    }
    auto online = [&](const std::string& topic) {
        for (const auto& m : messages)
            if (m.topic == topic + "/status") return m.payload == "online";
        return false;
    };
    EXPECT_TRUE(online(ta) && online(tb)) << "online first, after the handshake";
}

TEST_F(VelkCliMqtt, AKilledRunLeavesLostAndABrokerOutageLosesNoRecord)
{
    auto board = StartBoardAt();
    ASSERT_TRUE(board);
    {
        CliRun killed({"--port", board->DevicePath(), "--format", "jsonl", "stream", "--mqtt", server_});
        ASSERT_TRUE(killed.WaitForLines(3)) << killed.err;
        killed.Signal(SIGKILL);
        EXPECT_EQ(killed.Wait(), -1);
    }
    Subscriber after(broker_->port());
    EXPECT_TRUE(after.WaitFor([&](const auto& ms) {
        for (const auto& m : ms)
            if (m.topic.size() > 7 && m.topic.substr(m.topic.size() - 7) == "/status" && m.payload == "lost") return true;
        return false;
    })) << "the last will";

    // The broker goes away and comes back mid-stream: every record on
    // standard output still, and the client says what it does.
    CliRun cli({"--port", board->DevicePath(), "--format", "jsonl", "stream", "--count", "60", "--mqtt", server_});
    ASSERT_TRUE(cli.WaitForLines(5)) << cli.err;
    broker_->Stop();
    ASSERT_TRUE(cli.WaitForLines(15)) << cli.err;
    ASSERT_TRUE(broker_->Start());
    EXPECT_EQ(cli.Wait(15000), 0) << cli.err;
    const auto lines = SplitLines(cli.out);
    ASSERT_EQ(lines.size(), 60u);
    for (const auto& line : lines) EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    EXPECT_NE(cli.err.find("lost the connection"), std::string::npos) << cli.err;
    EXPECT_NE(cli.err.find("connected to " + server_ + " again"), std::string::npos) << cli.err;
    EXPECT_NE(cli.err.find("could not be published"), std::string::npos) << cli.err;
}

}  // namespace
}  // namespace velk::test
