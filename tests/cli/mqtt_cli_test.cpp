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
#include <set>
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

// Opens a TCP connection to the loopback port and closes it right away; true only when something
// accepted, which is how Broker::Start tells that mosquitto is listening.
bool Listening(int port)
{
    // SOCK_CLOEXEC keeps this probe socket out of the broker and the velk-cli processes that the
    // tests spawn meanwhile.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    // Success needs a listener that accepts on the port; the socket is closed either way, so
    // repeated polling leaks no descriptors.
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// mosquitto on 127.0.0.1:port; Stop and Start again at will. `config`: the
// listener's settings and the rest, after "listener PORT 127.0.0.1"; by
// default anonymous clients and no persistence.
class Broker {
public:
    // The port is chosen once here and kept for life, so a Stop and Start brings the broker back
    // at the same address the clients reconnect to; the configuration is written now, before any
    // Start.
    explicit Broker(std::string program, const std::string& config = "allow_anonymous true\npersistence false\n")
        : program_(std::move(program)), port_(FreePort())
    {
        // The directory name carries the process id and the port, so two brokers with different
        // ports never share a config or a log.
        dir_ = TestRoot() / ("mqtt-" + std::to_string(::getpid()) + "-" + std::to_string(port_));
        fs::create_directories(dir_);
        // The listener line comes first and `config` is appended as is, so each of its settings
        // must end with a newline.
        std::ofstream(dir_ / "mosquitto.conf") << "listener " << port_ << " 127.0.0.1\n" << config;
    }
    // Stop before removing the directory, so mosquitto is not writing into it; the error_code
    // overload keeps a failed removal from throwing out of the destructor.
    ~Broker()
    {
        Stop();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Spawns mosquitto with stdout and stderr going to the log, then polls the port; false when
    // the spawn failed or nothing listened within about five seconds (100 tries of 50 ms).
    bool Start()
    {
        const std::string conf = (dir_ / "mosquitto.conf").string(), log = (dir_ / "mosquitto.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // O_APPEND: after Stop and Start the new run adds to the same log instead of truncating
        // it, so Log() shows every run.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // The dup2 comes after the open in the action list, so stderr joins the log file rather
        // than the test's own stdout.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<std::string> args = {program_, "-c", conf};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn does not search PATH, so program_ is used as a path; on failure pid_ is -1
        // and the wait loop below is skipped.
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // If the port never answers, pid_ stays set, so a later Stop or the destructor still ends
        // the process.
        for (int i = 0; pid_ > 0 && i < 100; ++i) {
            if (Listening(port_)) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // SIGTERM: a broker with persistence saves its sessions on the way out.
    void Stop()
    {
        // pid_ <= 0 means never started or already stopped, so Stop may be called twice, as the
        // destructor does after a test's own Stop.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        // waitpid returned, so the process has exited (a persistent broker has saved its sessions)
        // and a following Start can bind the same port.
        pid_ = -1;
    }
    int port() const { return port_; }
    const fs::path& dir() const { return dir_; }
    // The whole log so far, across every Start; used in assertion messages when the broker fails.
    std::string Log() const
    {
        std::ifstream in(dir_ / "mosquitto.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string program_;
    fs::path dir_;
    int port_;
    pid_t pid_ = -1;
};

// One publish as the subscriber got it; `arrived` is stamped in the callback and measures how soon
// delivery resumes after an outage.
struct Message {
    std::string topic, payload;
    bool retained;
    std::chrono::steady_clock::time_point arrived;
};

// How a subscriber connects: a persistent session under `id` (which the
// broker keeps while the client is away), TLS, a user.
struct SubscriberOptions {
    // An empty id also makes mosquitto_new pick its own client id, which libmosquitto allows only
    // with a clean session.
    std::string id;  // empty: a clean session
    std::string cafile, cert, key;
    std::string user, password;
};

// A client subscribed to velk/# (QoS 1) that keeps every message; it
// connects again every second after losing the broker.
class Subscriber {
public:
    // Sets up the client (TLS and user when given), installs the callbacks and starts
    // libmosquitto's network thread; the broker may not be there yet, and the reconnect setting
    // brings it back later.
    explicit Subscriber(int port, const SubscriberOptions& so = {})
    {
        mosquitto_lib_init();
        // clean_session is true exactly when no id is given; `this` is the userdata each callback
        // receives back as `self`.
        m_ = mosquitto_new(so.id.empty() ? nullptr : so.id.c_str(), so.id.empty(), this);
        // TLS only when a CA file is set; cert and key are optional and passed as null when empty.
        if (!so.cafile.empty())
            mosquitto_tls_set(m_, so.cafile.c_str(), nullptr, so.cert.empty() ? nullptr : so.cert.c_str(),
                              so.key.empty() ? nullptr : so.key.c_str(), nullptr);
        if (!so.user.empty()) mosquitto_username_pw_set(m_, so.user.c_str(), so.password.c_str());
        // A reconnect delay of one second fixed (max 1, no exponential backoff), so the subscriber
        // is back within about a second of the broker's return.
        mosquitto_reconnect_delay_set(m_, 1, 1, false);
        // Runs on the loop thread: the topic and payload are copied because the message belongs to
        // libmosquitto, then waiters are woken.
        mosquitto_message_callback_set(m_, [](mosquitto*, void* self, const mosquitto_message* msg) {
            auto* s = static_cast<Subscriber*>(self);
            std::lock_guard lock(s->mutex_);
            s->messages_.push_back({msg->topic, std::string(static_cast<const char*>(msg->payload),
                                                            static_cast<std::size_t>(msg->payloadlen)),
                                    msg->retain, std::chrono::steady_clock::now()});
            s->changed_.notify_all();
        });
        // Any SUBACK sets subscribed_; it stays true through later reconnections.
        mosquitto_subscribe_callback_set(m_, [](mosquitto*, void* self, int, int, const int*) {
            auto* s = static_cast<Subscriber*>(self);
            std::lock_guard lock(s->mutex_);
            s->subscribed_ = true;
            s->changed_.notify_all();
        });
        // Subscribing on every successful connect renews velk/# after each reconnection; a clean
        // session would lose it otherwise.
        mosquitto_connect_callback_set(m_, [](mosquitto* m, void*, int rc) {
            if (rc == 0) mosquitto_subscribe(m, nullptr, "velk/#", 1);
        });
        // Keepalive 30 s; the loop thread started next carries the connect and all callbacks.
        mosquitto_connect(m_, "127.0.0.1", port, 30);
        mosquitto_loop_start(m_);
    }
    // Disconnect first so the loop thread (stopped without force) leaves its loop; destroy only
    // after the thread is gone.
    ~Subscriber()
    {
        mosquitto_disconnect(m_);
        mosquitto_loop_stop(m_, false);
        mosquitto_destroy(m_);
    }
    bool WaitSubscribed()
    {
        std::unique_lock lock(mutex_);
        // Five seconds for the broker to acknowledge the subscription.
        return changed_.wait_for(lock, 5s, [&] { return subscribed_; });
    }
    // Waits until pred holds for the messages so far.
    template <typename P>
    bool WaitFor(P pred, std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock lock(mutex_);
        // pred runs with mutex_ held, so it must not call Messages() or any other locking member
        // of this subscriber.
        return changed_.wait_for(lock, timeout, [&] { return pred(messages_); });
    }
    std::vector<Message> Messages()
    {
        std::lock_guard lock(mutex_);
        // A copy, so callers may go through it while the loop thread keeps appending.
        return messages_;
    }

private:
    mosquitto* m_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
    bool subscribed_ = false;
};


// Every board gets seed 11; `link` (empty by default) is given as options.link and used as a
// --port in the first test. nullptr when Open or Start fails.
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
    // The last payload on `topic` wins; empty when nothing came on it.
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
        // GTEST_SKIP in SetUp skips the test body as well.
        if (program.empty()) GTEST_SKIP() << "mosquitto is not installed (Debian's mosquitto package): no broker";
        broker_ = std::make_unique<Broker>(program);
        ASSERT_TRUE(broker_->Start());
        // The host:port form that --mqtt takes.
        server_ = "127.0.0.1:" + std::to_string(broker_->port());
    }
    std::unique_ptr<Broker> broker_;
    std::string server_;
};

TEST_F(VelkCliMqtt, EveryReadingOfTwoBoardsArrivesWithTheirRetainedStatus)
{
    // A space and a comma in the link's name check that the topic is built from a cleaned name.
    const fs::path link = TestRoot() / "lab bench,2";
    auto a = StartBoardAt(link);
    auto b = StartBoardAt();
    ASSERT_TRUE(a && b);
    Subscriber live(broker_->port());
    ASSERT_TRUE(live.WaitSubscribed());
    // Two ports and --count 5 give the ten JSON lines asserted below.
    CliRun cli({"--port", link.string(), "--port", b->DevicePath(), "--format", "jsonl", "stream", "--count", "5",
                "--mqtt", server_, "--qos", "1"});
    ASSERT_EQ(cli.Wait(), 0) << cli.err;
    const auto lines = SplitLines(cli.out);
    ASSERT_EQ(lines.size(), 10u) << cli.out;

    // The BOARD of a topic: the port's name reduced to letters, digits, - and _.
    auto topicName = [](const std::string& port) {
        // Slashes, dots, spaces and commas all drop out: "/tmp/x/lab bench,2" becomes
        // "tmpxlabbench2".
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
    // Waits for ten readings over both boards before comparing.
    ASSERT_TRUE(live.WaitFor([&](const auto& ms) { return readings(ms, ta).size() + readings(ms, tb).size() >= 10; }));
    const auto messages = live.Messages();
    std::vector<std::string> expectA, expectB;
    for (const auto& line : lines)
        (nlohmann::json::parse(line)["board"] == link.string() ? expectA : expectB).push_back(line);
    EXPECT_EQ(readings(messages, ta), expectA) << "each reading once, in order, as its JSON line";
    EXPECT_EQ(readings(messages, tb), expectB);
    // After the run ends the last status of board A is "offline".
    EXPECT_EQ(LastStatus(messages, ta + "/status"), "offline");

    // A client that comes later finds the retained status.
    Subscriber later(broker_->port());
    // A clean-session client joining after the run sees only retained messages: one status for
    // each of the two boards.
    ASSERT_TRUE(later.WaitFor([&](const auto& ms) { return ms.size() >= 2; }));
    for (const auto& m : later.Messages()) {
        EXPECT_TRUE(m.retained) << m.topic;
        EXPECT_EQ(m.payload, "offline") << m.topic;
    }
    // Only the first status of a board counts: it must be "online".
    auto online = [&](const std::string& topic) {
        for (const auto& m : messages)
            if (m.topic == topic + "/status") return m.payload == "online";
        return false;
    };
    EXPECT_TRUE(online(ta) && online(tb)) << "online first, after the handshake";
}

// A broker that keeps its sessions and their queued messages in `store`
// across Stop and Start.
std::string PersistentBroker(const fs::path& store)
{
    fs::create_directories(store);
    // persistence_location needs the trailing slash; autosave_interval 1 saves the store every
    // second.
    return "allow_anonymous true\npersistence true\npersistence_location " + store.string() +
           "/\nautosave_interval 1\nuser root\n";
}

TEST_F(VelkCliMqtt, AKilledRunLeavesLostAndABrokerOutageLosesNoRecord)
{
    // The subscriber's session outlives the outage, or what velk-cli sends
    // before the subscriber is back would pass it by.
    broker_->Stop();
    // FindProgram already succeeded in SetUp; the fixture's plain broker was stopped first and is
    // replaced by one that keeps sessions.
    broker_ = std::make_unique<Broker>(FindProgram("mosquitto"), PersistentBroker(TestRoot() / "mqtt-store"));
    ASSERT_TRUE(broker_->Start()) << broker_->Log();
    server_ = "127.0.0.1:" + std::to_string(broker_->port());
    auto board = StartBoardAt();
    ASSERT_TRUE(board);
    SubscriberOptions persistent;
    persistent.id = "lab-dashboard";
    // A fixed id with a persistent session, so the broker queues the QoS 1 readings for it while
    // it is away.
    Subscriber after(broker_->port(), persistent);
    ASSERT_TRUE(after.WaitSubscribed());
    {
        // No --count: the stream runs until killed, and SIGKILL leaves no chance to say goodbye,
        // so only the broker's will can report it.
        CliRun killed({"--port", board->DevicePath(), "--format", "jsonl", "stream", "--mqtt", server_});
        ASSERT_TRUE(killed.WaitForLines(3)) << killed.err;
        killed.Signal(SIGKILL);
        // CliRun's Wait gives -1 for a run ended by a signal, as this test expects.
        EXPECT_EQ(killed.Wait(), -1);
    }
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
    // Fifteen seconds for the rest of the stream and the spool to drain.
    EXPECT_EQ(cli.Wait(15000), 0) << cli.err;
    const auto lines = SplitLines(cli.out);
    ASSERT_EQ(lines.size(), 60u);
    for (const auto& line : lines) EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    EXPECT_NE(cli.err.find("lost the connection"), std::string::npos) << cli.err;
    EXPECT_NE(cli.err.find("connected to " + server_ + " again"), std::string::npos) << cli.err;
    // The readings of the outage waited in the spool and went out after it.
    EXPECT_NE(cli.err.find(", 0 waiting in the spool"), std::string::npos) << cli.err;
    std::set<std::string> payloads;
    // Fills `payloads` as a side effect for the checks after the wait; a set, so a duplicate
    // delivery collapses into one entry.
    const auto everyLineArrived = [&](const std::vector<Message>& received) {
        payloads.clear();
        for (const auto& m : received)
            if (m.topic.size() > 8 && m.topic.substr(m.topic.size() - 8) == "/reading") payloads.insert(m.payload);
        for (const auto& line : lines)
            if (payloads.count(line) == 0) return false;
        return true;
    };
    // The last ones may still be on their way when velk-cli has ended.
    after.WaitFor(everyLineArrived);
    // Because `payloads` is a set, a count of 1 means the line arrived at least once.
    for (const auto& line : lines) EXPECT_EQ(payloads.count(line), 1u) << line;
}

// Runs a shell command; its output in `log`, true when it succeeded.
bool Shell(const std::string& command, std::string* log = nullptr)
{
    std::string out;
    // " 2>&1" merges stderr into what is read, so a failing openssl's message reaches the log.
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return false;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    const int status = ::pclose(p);
    if (log != nullptr) *log = out;
    // pclose's status is 0 only when the shell exited with 0.
    return status == 0;
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    // The search resumes one past each match, so overlaps count: "aaa" holds "aa" twice.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A broker that asks for TLS (its certificate for 127.0.0.1 only, signed by
// the test's CA), a client certificate and a password; the certificates made
// by openssl, the password file by mosquitto_passwd.
class VelkCliMqttTls : public ::testing::Test {
protected:
    // Builds a CA, an unrelated CA, a server and a client certificate and a password file in one
    // shell run, then starts a broker that demands all of them.
    void SetUp() override
    {
        const std::string program = FindProgram("mosquitto"), passwd = FindProgram("mosquitto_passwd");
        if (program.empty() || passwd.empty() || FindProgram("openssl").empty())
            GTEST_SKIP() << "mosquitto, mosquitto_passwd or openssl is not installed";
        dir_ = TestRoot() / "tls";
        fs::create_directories(dir_);
        const std::string d = dir_.string();
        // P-256 EC keys without a passphrase (-nodes), so neither openssl nor mosquitto prompts.
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        std::string log;
        std::ofstream(dir_ / "server.ext") << "subjectAltName=IP:127.0.0.1\n";
        ASSERT_TRUE(Shell("cd '" + d + "' && openssl req -x509" + ec + " -keyout ca.key -out ca.pem -days 2 -subj /CN=lab-ca"
                          " && openssl req -x509" + ec + " -keyout other.key -out other.pem -days 2 -subj /CN=other-ca"
                          " && openssl req" + ec + " -keyout server.key -out server.csr -subj /CN=broker"
                          " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2"
                          " -extfile server.ext -out server.pem"
                          " && openssl req" + ec + " -keyout client.key -out client.csr -subj /CN=velk-cli"
                          " && openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2"
                          " -out client.pem"
                          " && " + passwd + " -c -b passwd lab 's3cret-pw'", &log)) << log;
        // require_certificate makes a client certificate signed by ca.pem mandatory;
        // allow_anonymous false plus the password file ask for user lab.
        broker_ = std::make_unique<Broker>(program, "cafile " + d + "/ca.pem\ncertfile " + d + "/server.pem\nkeyfile " + d +
                                                        "/server.key\nrequire_certificate true\n"
                                                        "allow_anonymous false\npassword_file " + d + "/passwd\n"
                                                        "persistence false\n"
                                                        // root keeps its user: the test's files are its own
                                                        "user root\n");
        ASSERT_TRUE(broker_->Start()) << broker_->Log();
        server_ = "127.0.0.1:" + std::to_string(broker_->port());
    }
    // A credentials file, as its owner alone may read it unless `mode` says otherwise.
    std::string Credentials(const std::string& name, const std::string& password, fs::perms mode = fs::perms::owner_read |
                                                                                                     fs::perms::owner_write)
    {
        const fs::path file = dir_ / name;
        std::ofstream(file) << "lab\n" << password << "\n";
        fs::permissions(file, mode);
        return file.string();
    }
    // Client certificate and key from the test CA; `cafile` swaps the trusted CA, as the other.pem
    // case does.
    std::vector<std::string> Tls(const std::string& cafile = "ca.pem")
    {
        return {"--mqtt-cafile", (dir_ / cafile).string(), "--mqtt-cert", (dir_ / "client.pem").string(),
                "--mqtt-key", (dir_ / "client.key").string()};
    }
    fs::path dir_;
    std::unique_ptr<Broker> broker_;
    std::string server_;
};

TEST_F(VelkCliMqttTls, ReadingsArriveOverTlsAndEachRefusalSaysItsCause)
{
    auto board = StartBoardAt();
    ASSERT_TRUE(board);
    const std::string pw = Credentials("auth", "s3cret-pw");
    // In field order: empty id (a clean session), CA, client certificate, key, user, password.
    SubscriberOptions so{"", (dir_ / "ca.pem").string(), (dir_ / "client.pem").string(),
                         (dir_ / "client.key").string(), "lab", "s3cret-pw"};
    Subscriber live(broker_->port(), so);
    ASSERT_TRUE(live.WaitSubscribed()) << broker_->Log();

    // Each call names its own spool, so the waiting counts of one run never mix with another's.
    auto args = [&](const std::string& server, const std::vector<std::string>& tls, const std::string& auth,
                    const std::string& spool, const char* count) {
        std::vector<std::string> a = {"--port", board->DevicePath(), "--format", "jsonl", "stream", "--count", count,
                                      "--mqtt", server, "--mqtt-auth", auth, "--spool", (TestRoot() / spool).string()};
        a.insert(a.end(), tls.begin(), tls.end());
        return a;
    };
    {
        CliRun cli(args(server_, Tls(), pw, "spool-ok", "10"));
        ASSERT_TRUE(cli.WaitForLines(2)) << cli.err;
        // The password is nowhere in what ps shows.
        std::ifstream cmdline("/proc/" + std::to_string(cli.pid()) + "/cmdline");
        const std::string shown(std::istreambuf_iterator<char>(cmdline), {});
        EXPECT_NE(shown.find("--mqtt-auth"), std::string::npos);
        EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
        ASSERT_EQ(cli.Wait(), 0) << cli.err;
        const auto lines = SplitLines(cli.out);
        ASSERT_EQ(lines.size(), 10u);
        auto readings = [](const std::vector<Message>& ms) {
            std::vector<std::string> p;
            for (const auto& m : ms)
                if (m.topic.size() > 8 && m.topic.substr(m.topic.size() - 8) == "/reading") p.push_back(m.payload);
            return p;
        };
        ASSERT_TRUE(live.WaitFor([&](const auto& ms) { return readings(ms).size() >= 10; })) << cli.err;
        EXPECT_EQ(readings(live.Messages()), lines);
        // All ten were delivered and nothing stayed in the spool.
        EXPECT_NE(cli.err.find("10 delivered, 0 waiting"), std::string::npos) << cli.err;
        // The spool and the board's directory in it: the owner's alone.
        for (const auto& dir : {TestRoot() / "spool-ok", fs::directory_iterator(TestRoot() / "spool-ok")->path()})
            EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;
    }

    // Each refusal in its own words, said once however often the client
    // tries; the readings wait in the spool.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string said;
    };
    // Each case sends 15 readings that can never be delivered, so all 15 must be counted as
    // waiting.
    const Case cases[] = {
        {"a CA that did not sign the broker's certificate", args(server_, Tls("other.pem"), pw, "spool-ca", "15"),
         "TLS with " + server_ + " failed: its certificate is not signed by a trusted CA"},
        {"a name the certificate does not carry",
         args("localhost:" + std::to_string(broker_->port()), Tls(), pw, "spool-name", "15"),
         "failed: its certificate is not for localhost"},
        {"a wrong password", args(server_, Tls(), Credentials("wrong", "guess"), "spool-pw", "15"),
         server_ + " refused the connection: Connection Refused: not authorised"},
    };
    // Exit 0 even though nothing was delivered; the cause is printed exactly once and no other
    // case's cause appears.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliRun cli(c.args);
        ASSERT_EQ(cli.Wait(), 0) << cli.err;
        EXPECT_EQ(Count(cli.err, c.said), 1u) << cli.err;
        EXPECT_NE(cli.err.find("0 delivered, 15 waiting in the spool"), std::string::npos) << cli.err;
        for (const Case& other : cases)
            EXPECT_TRUE(&other == &c || cli.err.find(other.said) == std::string::npos) << other.name << "\n" << cli.err;
    }

    // A password file others may read is refused before anything is sent.
    CliRun open(args(server_, Tls(), Credentials("open", "s3cret-pw", fs::perms::owner_read | fs::perms::owner_write |
                                                                          fs::perms::group_read | fs::perms::others_read),
                     "spool-open", "3"));
    // Exit 1: 0644 lets the group and others read the file, which is refused before connecting.
    EXPECT_EQ(open.Wait(), 1);
    EXPECT_NE(open.err.find("permissions 0644 are too open"), std::string::npos) << open.err;
}

// The (board, time) of each record: the CSV's columns, the JSON's fields.
using Key = std::pair<std::string, std::string>;

// Three boards at ten readings a second for a minute; the broker stopped and
// started again twice. A subscriber with a persistent session at QoS 1 gets
// every reading of the CSV, in order for each board.
TEST_F(VelkCliMqtt, TwoBrokerOutagesLoseNoReadingOfThreeBoards)
{
    // A broker of its own with a persistent store; the fixture's broker_ stays up and is not used.
    const std::string program = FindProgram("mosquitto");
    Broker broker(program, PersistentBroker(TestRoot() / "mqtt-store"));
    ASSERT_TRUE(broker.Start()) << broker.Log();
    const std::string server = "127.0.0.1:" + std::to_string(broker.port());
    std::vector<std::unique_ptr<sim::SimulatedBoard>> boards;
    for (int i = 0; i < 3; ++i) {
        boards.push_back(StartBoardAt());
        ASSERT_TRUE(boards.back());
    }
    SubscriberOptions persistent;
    persistent.id = "lab-dashboard";
    Subscriber dashboard(broker.port(), persistent);
    ASSERT_TRUE(dashboard.WaitSubscribed());

    const fs::path csv = TestRoot() / "outage.csv";
    // 60 s of three boards written to a CSV file, with the readings of an outage kept in their own
    // spool.
    CliRun cli({"--port", boards[0]->DevicePath(), "--port", boards[1]->DevicePath(), "--port",
                boards[2]->DevicePath(), "--format", "csv", "stream", "--duration", "60", "--output", csv.string(),
                "--mqtt", server, "--spool", (TestRoot() / "spool-outage").string()});
    ASSERT_TRUE(cli.ok());
    // Waits up to 10 s for any reading that arrives after `t`.
    const auto readingsSince = [&](std::chrono::steady_clock::time_point t) {
        return dashboard.WaitFor(
            [&](const auto& ms) {
                for (const auto& m : ms)
                    if (m.arrived > t && m.topic.find("/reading") != std::string::npos) return true;
                return false;
            },
            10s);
    };
    std::vector<double> resumed;  // seconds from the broker's return to the next reading
    // Outages of 10 s starting 12 s in and of 6 s after another 14 s, both inside the 60 s run.
    for (const auto& [at, outage] : {std::pair{12s, 10s}, std::pair{14s, 6s}}) {
        std::this_thread::sleep_for(at);
        broker.Stop();
        std::this_thread::sleep_for(outage);
        ASSERT_TRUE(broker.Start()) << broker.Log();
        const auto back = std::chrono::steady_clock::now();
        // Then records how long after the restart the first reading arrived.
        ASSERT_TRUE(readingsSince(back)) << cli.err;
        for (const auto& m : dashboard.Messages())
            if (m.arrived > back) {
                resumed.push_back(std::chrono::duration<double>(m.arrived - back).count());
                break;
            }
    }
    // 40 s is enough for the rest of the minute and the spool to drain.
    ASSERT_EQ(cli.Wait(40000), 0) << cli.err;

    // A reading as the CSV and the JSON both give it: its time (to the
    // millisecond, which two readings of one poll may share) and levels.
    std::map<std::string, std::vector<std::string>> written;  // board -> readings, as written
    std::map<Key, int> inCsv;
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    // rfind at 0 tests that the header starts with these columns.
    ASSERT_EQ(line.rfind("time,board,red,green,blue,blue_gained,clear,", 0), 0u) << line;
    std::size_t records = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        // Only the first seven fields; blue_gained (index 5) is kept out of the reading string, as
        // keyOf leaves it out too.
        for (std::string field; f.size() < 7 && std::getline(fields, field, ',');) f.push_back(field);
        ASSERT_EQ(f.size(), 7u) << line;
        const std::string reading = f[0] + " " + f[2] + " " + f[3] + " " + f[4] + " " + f[6];
        written[f[1]].push_back(reading);
        // Counted, because two readings of one poll may share a millisecond and so the same key.
        ++inCsv[{f[1], reading}];
        ++records;
    }
    // More than 1500: three boards at ten a second over at least 50 of the 60 seconds.
    ASSERT_GT(records, 3u * 10 * 50) << "ten readings a second from each board";
    const auto keyOf = [](const std::string& payload) {
        const auto j = nlohmann::json::parse(payload);
        // Same order and spacing as the CSV reading string: time, red, green, blue, clear; dump()
        // gives the number's JSON text.
        return Key{j["board"].get<std::string>(), j["time"].get<std::string>() + " " + j["red"].dump() + " " +
                                                      j["green"].dump() + " " + j["blue"].dump() + " " +
                                                      j["clear"].dump()};
    };
    // Received in order, each reading as often as the CSV has it; the rest
    // are duplicates.
    std::map<std::string, std::vector<std::string>> received;
    std::map<Key, int> seen;
    std::size_t duplicates = 0;
    // Per key, copies up to the CSV's count are kept in arrival order and the rest are duplicates:
    // a key written once and received twice adds one duplicate.
    const auto sort = [&](const std::vector<Message>& messages) {
        received.clear();
        seen.clear();
        duplicates = 0;
        for (const auto& m : messages) {
            if (m.topic.find("/reading") == std::string::npos) continue;
            const Key key = keyOf(m.payload);
            // inCsv[key] is 0 for a key the CSV lacks, so every copy of such a reading counts as a
            // duplicate.
            if (++seen[key] <= inCsv[key]) received[key.first].push_back(key.second);
            else {
                ++duplicates;
                std::cout << "duplicate: " << key.first << " " << key.second << "\n";
            }
        }
    };
    ASSERT_TRUE(dashboard.WaitFor(
        [&](const auto& ms) {
            std::size_t n = 0;
            // Counts every reading message including duplicates, so this can be met before every
            // distinct reading is there.
            for (const auto& m : ms) n += m.topic.find("/reading") != std::string::npos;
            return n >= records;
        },
        10s));
    sort(dashboard.Messages());
    // Equal maps: each board's readings are those of the CSV, in the same order.
    EXPECT_EQ(received, written) << "every reading of the CSV, in order for each board";
    ASSERT_EQ(resumed.size(), 2u);
    std::cout << "written " << records << ", received " << records + duplicates << ", duplicates " << duplicates
              << ", delivery resumed " << resumed.at(0) << " s and " << resumed.at(1)
              << " s after the broker's return\n";
    // Stored as a property of the test in gtest's XML report.
    RecordProperty("duplicates", static_cast<int>(duplicates));
    // Each outage's first reading must come within 3 s of the restart.
    for (const double s : resumed) EXPECT_LT(s, 3.0) << "delivery resumes soon after the broker's return";
    EXPECT_NE(cli.err.find(", 0 waiting in the spool"), std::string::npos) << cli.err;
}

}  // namespace
}  // namespace velk::test
