// SPDX-License-Identifier: MIT
// velk-cli's InfluxDB lines taken by a real server: the test starts influxd
// on a loopback port with a directory of its own, posts the lines to its
// write endpoint and reads the points back with a query.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <map>
#include <set>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "colour/hsv.h"
#include "device/framing.h"
#include "simulator/simulated_board.h"
#include "tests/cli/cli_run.h"
#include "tests/support/loopback.h"
#include "tests/support/test_root.h"
#include "tests/support/texts.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

// This percent-encodes every byte except letters, digits and -_.~. For example, "CREATE DATABASE
// lab" becomes "CREATE%20DATABASE%20lab". The 4-byte buffer holds "%XX" and its terminator.
std::string UrlEncode(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
        else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

struct Response {
    int status = 0;
    std::string body;
};

// One HTTP/1.0 exchange on 127.0.0.1:port; status 0 when nobody answered.
Response Http(int port, const std::string& method, const std::string& target, const std::string& body = {})
{
    Response r;
    // If socket fails, s is -1 and connect fails too, so the response keeps status 0.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return r;
    }
    // HTTP/1.0 makes the server close the connection after replying, so reading until recv returns
    // 0 collects the whole response. Content-Length is sent even for an empty body.
    const std::string request = method + " " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    for (std::size_t sent = 0; sent < request.size();) {
        // MSG_NOSIGNAL turns a peer that has closed into a failed send, instead of a SIGPIPE that
        // would end the test process.
        const ssize_t n = ::send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    char buf[8192];
    // Reading stops at close or error. A reply cut short still yields whatever status line
    // arrived.
    for (ssize_t n; (n = ::recv(s, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
    ::close(s);
    // The status comes from the status line, so "HTTP/1.1 204 No Content" gives 204. A reply
    // without a status line leaves 0.
    if (std::sscanf(reply.c_str(), "HTTP/%*s %d", &r.status) != 1) return r;
    // The body is everything after the first blank line.
    if (const auto end = reply.find("\r\n\r\n"); end != std::string::npos) r.body = reply.substr(end + 4);
    return r;
}

// influxd on loopback ports with its directories in a temporary one, and no
// other listener; with `auth`, users and passwords asked for. Stop and Start
// again keep its data and ports; removed at the end.
class InfluxServer {
public:
    bool Start(const std::string& program, bool auth = false)
    {
        program_ = program;
        // Each server gets a directory named by process id and a per-process counter, so two
        // servers in one run never share data.
        dir_ = TestRoot() / ("influx-" + std::to_string(::getpid()) + "-" + std::to_string(++made_));
        fs::create_directories(dir_);
        // The HTTP port is the one requests go to. rpcPort only keeps the other bind-address on a
        // free loopback port.
        httpPort_ = FreePort();
        const int rpcPort = FreePort();
        // The configuration puts metadata, data and the write-ahead log under dir_ and serves HTTP
        // on httpPort_ with logging off. It turns off every optional input and background service,
        // so nothing but the tests writes points.
        std::ofstream(dir_ / "influxd.conf") << "reporting-disabled = true\n"
                              << "bind-address = \"127.0.0.1:" << rpcPort << "\"\n"
                              << "[meta]\n  dir = \"" << (dir_ / "meta").string() << "\"\n"
                              << "[data]\n  dir = \"" << (dir_ / "data").string() << "\"\n"
                              << "  wal-dir = \"" << (dir_ / "wal").string() << "\"\n"
                              << "  query-log-enabled = false\n"
                              << "[http]\n  bind-address = \"127.0.0.1:" << httpPort_ << "\"\n"
                              << "  log-enabled = false\n"
                              << "  auth-enabled = " << (auth ? "true" : "false") << "\n"
                              << "[monitor]\n  store-enabled = false\n"
                              << "[continuous_queries]\n  enabled = false\n"
                              << "[subscriber]\n  enabled = false\n"
                              << "[[graphite]]\n  enabled = false\n[[collectd]]\n  enabled = false\n"
                              << "[[opentsdb]]\n  enabled = false\n[[udp]]\n  enabled = false\n";
        // Start writes the configuration, and Restart launches the process from it.
        return Restart();
    }
    // Started again as it was.
    bool Restart()
    {
        const std::string log = (dir_ / "influxd.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The log is opened for append, so after Stop and Restart it keeps the earlier run's
        // lines. Standard error shares the same file.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<std::string> args = {program_, "run", "-config", (dir_ / "influxd.conf").string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // A failed spawn returns at once. A server that started but never answers /ping is left
        // running until Stop.
        if (pid_ <= 0) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // The server is ready when /ping answers 204. It is polled every 100 ms for up to 30
            // s, which also covers a restart that reloads stored data.
            if (Http(httpPort_, "GET", "/ping").status == 204) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    void Stop()
    {
        // Stop does nothing when the server was never started or already stopped. waitpid returns
        // only after the process has ended, so a following Restart cannot meet the old process
        // still holding its ports.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~InfluxServer()
    {
        Stop();
        // The error_code overload keeps a removal failure in the destructor from throwing.
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    int port() const { return httpPort_; }
    std::string Log() const
    {
        std::ifstream in(dir_ / "influxd.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string program_;
    fs::path dir_;
    int httpPort_ = 0;
    pid_t pid_ = -1;
    // The counter is shared by every InfluxServer in the process, so each Start gets a new
    // directory.
    static inline int made_ = 0;
};

TEST(VelkCliInflux, EveryRecordArrivesOnceWithItsBoardAndValues)
{
    const std::string influxd = FindProgram("influxd");
    // Skipping rather than failing leaves machines without the server able to run the rest of the
    // suite.
    if (influxd.empty()) GTEST_SKIP() << "influxd is not installed (Debian's influxdb package): no server to write to";
    InfluxServer server;
    ASSERT_TRUE(server.Start(influxd)) << server.Log();
    // Creating a database goes through the query endpoint and answers 200.
    ASSERT_EQ(Http(server.port(), "POST", "/query?q=" + UrlEncode("CREATE DATABASE lab")).status, 200);

    // A port whose name the protocol must escape: a space, a comma, an equals sign.
    const fs::path odd = TestRoot() / "lab bench,2=left";
    sim::BoardOptions oddOptions;
    oddOptions.seed = 3;
    oddOptions.link = odd;
    sim::BoardOptions plainOptions;
    plainOptions.seed = 4;
    // Different seeds give the two boards different readings.
    sim::SimulatedBoard first(oddOptions), second(plainOptions);
    ASSERT_TRUE(first.Open() && first.Start() && second.Open() && second.Start());

    // Two ports in one run with --count 5 give 10 lines, 5 per board.
    CliRun cli({"--port", odd.string(), "--port", second.DevicePath(), "--format", "influx", "stream", "--count", "5"});
    ASSERT_EQ(cli.Wait(), 0) << cli.err;
    const auto lines = SplitLines(cli.out);
    ASSERT_EQ(lines.size(), 10u) << cli.out;
    // velk-cli's output is posted unchanged. 204 means the server accepted every line.
    const Response written = Http(server.port(), "POST", "/write?db=lab", cli.out);
    ASSERT_EQ(written.status, 204) << written.body;

    // Each line as sent: its timestamp and its red level, to find it again.
    std::map<std::string, std::pair<std::string, long long>> sent;  // timestamp -> board, red
    for (const auto& line : lines) {
        const auto red = line.find(" red=");
        ASSERT_NE(red, std::string::npos) << line;
        // Entries are keyed by the line's last field, its timestamp. The value keeps the text
        // before " red=" and the red number, which stoll reads up to the first character that is
        // not part of it.
        sent[line.substr(line.rfind(' ') + 1)] = {line.substr(0, red), std::stoll(line.substr(red + 5))};
    }

    // epoch=ns returns times as nanosecond integers, the form the lines' timestamps take, so they
    // can be looked up as strings in `sent`.
    const Response read = Http(server.port(), "GET",
                               "/query?db=lab&epoch=ns&q=" + UrlEncode("SELECT * FROM velk"));
    ASSERT_EQ(read.status, 200) << read.body;
    const auto j = nlohmann::json::parse(read.body);
    const auto& series = j["results"][0]["series"][0];
    std::map<std::string, std::size_t> column;
    // Column positions are looked up by name, since the query's column order is the server's.
    for (std::size_t i = 0; i < series["columns"].size(); ++i) column[series["columns"][i].get<std::string>()] = i;
    for (const char* name : {"time", "board", "red", "green", "blue", "blue_gained", "clear", "hue", "saturation",
                             "value", "hue_shown", "saturation_shown", "value_shown"})
        EXPECT_EQ(column.count(name), 1u) << name;
    std::map<std::string, int> perBoard;
    std::set<long long> times;
    for (const auto& row : series["values"]) {
        const long long time = row[column["time"]].get<long long>();
        // A time seen before means the same reading was stored twice.
        EXPECT_TRUE(times.insert(time).second) << "each point once";
        const std::string board = row[column["board"]].get<std::string>();
        ++perBoard[board];
        const auto it = sent.find(std::to_string(time));
        // Every stored point must match a line that was sent.
        ASSERT_NE(it, sent.end()) << time;
        EXPECT_EQ(row[column["red"]].get<long long>(), it->second.second);
        const int blue = row[column["blue"]].get<int>();
        EXPECT_EQ(row[column["blue_gained"]].get<int>(), ApplyBlueGain(blue));
        // hue and value are recomputed from the stored red, green and gained blue.
        const Hsv hsv = RgbToHsv(row[column["red"]].get<int>(), row[column["green"]].get<int>(), ApplyBlueGain(blue));
        // The comparison is exact, so any rounding of a float in the line protocol would fail it.
        EXPECT_EQ(row[column["hue"]].get<double>(), hsv.hue) << "floats arrive to the last digit";
        EXPECT_EQ(row[column["value"]].get<double>(), hsv.value);
    }
    // Read back, the board tag equals the raw path, space, comma and equals sign included, so
    // escaping and unescaping cancel.
    EXPECT_EQ(perBoard, (std::map<std::string, int>{{odd.string(), 5}, {second.DevicePath(), 5}})) << read.body;

    // One board: its lines carry the board tag all the same.
    ASSERT_EQ(Http(server.port(), "POST", "/query?q=" + UrlEncode("CREATE DATABASE one")).status, 200);
    CliRun one({"--port", odd.string(), "--format", "influx", "stream", "--count", "3"});
    ASSERT_EQ(one.Wait(), 0) << one.err;
    ASSERT_EQ(SplitLines(one.out).size(), 3u) << one.out;
    const Response oneWritten = Http(server.port(), "POST", "/write?db=one", one.out);
    ASSERT_EQ(oneWritten.status, 204) << oneWritten.body;
    const Response counted = Http(server.port(), "GET",
                                  "/query?db=one&q=" + UrlEncode("SELECT count(red) FROM velk GROUP BY board"));
    ASSERT_EQ(counted.status, 200) << counted.body;
    // GROUP BY board gives one series per tag value. One series with count 3 in values[0][1] means
    // all three points carry the same board tag. Column 0 is the time.
    const auto c = nlohmann::json::parse(counted.body)["results"][0]["series"];
    ASSERT_EQ(c.size(), 1u) << counted.body;
    EXPECT_EQ(c[0]["tags"]["board"], odd.string()) << counted.body;
    EXPECT_EQ(c[0]["values"][0][1], 3) << counted.body;
}

// influxd with users and passwords: an administrator made first (which
// needs none while there is no user), the database "lab", and velk-cli's
// password file, its owner's alone.
class VelkCliInfluxDirect : public ::testing::Test {
protected:
    void SetUp() override
    {
        influxd_ = FindProgram("influxd");
        // GTEST_SKIP in SetUp also skips the test body.
        if (influxd_.empty()) GTEST_SKIP() << "influxd is not installed (Debian's influxdb package)";
        ASSERT_TRUE(server_.Start(influxd_, true)) << server_.Log();
        // The administrator is made without credentials, which influxd accepts only while no user
        // exists. Every later request passes u and p.
        ASSERT_EQ(Http(server_.port(), "POST",
                       "/query?q=" + UrlEncode("CREATE USER admin WITH PASSWORD 'adm1n-pw' WITH ALL PRIVILEGES"))
                      .status,
                  200);
        ASSERT_EQ(Query("CREATE DATABASE lab").status, 200);
        auth_ = (TestRoot() / "influx-auth").string();
        // The password file holds the user on its first line and the password on its second,
        // readable and writable by its owner only.
        std::ofstream(auth_) << "admin\nadm1n-pw\n";
        fs::permissions(auth_, fs::perms::owner_read | fs::perms::owner_write);
        url_ = "http://127.0.0.1:" + std::to_string(server_.port());
    }
    Response Query(const std::string& q)
    {
        // Every query authenticates as admin against lab and asks for nanosecond times.
        return Http(server_.port(), "POST", "/query?u=admin&p=adm1n-pw&db=lab&epoch=ns&q=" + UrlEncode(q));
    }
    // Every point's (board, time) in the database, with how often it is there.
    std::map<std::pair<std::string, long long>, int> Points()
    {
        std::map<std::pair<std::string, long long>, int> points;
        const Response r = Query("SELECT red FROM velk GROUP BY board");
        EXPECT_EQ(r.status, 200) << r.body;
        const auto j = nlohmann::json::parse(r.body, nullptr, false);
        // The map stays empty when the reply does not parse or lab has no velk series yet, for
        // example before anything was written.
        if (!j.is_object() || !j["results"][0].contains("series")) return points;
        for (const auto& series : j["results"][0]["series"])
            for (const auto& row : series["values"])
                ++points[{series["tags"]["board"].get<std::string>(), row[0].get<long long>()}];
        return points;
    }
    std::vector<std::string> Args(const std::vector<std::string>& boards, const std::vector<std::string>& rest)
    {
        std::vector<std::string> a;
        for (const auto& b : boards) a.insert(a.end(), {"--port", b});
        a.insert(a.end(), {"--format", "influx", "stream"});
        a.insert(a.end(), rest.begin(), rest.end());
        // The influx lines go to standard output or --output as well as to the server, so what was
        // written can be compared with what arrived.
        a.insert(a.end(), {"--influx", url_, "--influx-db", "lab", "--influx-auth", auth_});
        return a;
    }
    std::string influxd_, auth_, url_;
    InfluxServer server_;
};

// The (board, time) of each line of the line protocol that velk-cli wrote.
std::multiset<std::pair<std::string, long long>> Written(const std::string& lines)
{
    std::multiset<std::pair<std::string, long long>> keys;
    for (const auto& line : SplitLines(lines)) {
        // The board is read from after "board=" up to the line's first space, where the tag set
        // ends. The time is the line's last field.
        const auto tag = line.find("board="), space = line.find(' ');
        keys.insert({line.substr(tag + 6, space - tag - 6), std::stoll(line.substr(line.rfind(' ') + 1))});
    }
    return keys;
}

template <typename Points>
std::multiset<std::pair<std::string, long long>> Keys(const Points& points)
{
    std::multiset<std::pair<std::string, long long>> keys;
    // Each key is repeated as often as it was stored. Compared with Written's multiset, a doubled
    // point or a lost one shows as a difference.
    for (const auto& [key, n] : points)
        for (int i = 0; i < n; ++i) keys.insert(key);
    return keys;
}

// Three boards for 40 s, the server stopped for 20 s of them: every record
// in the database once.
TEST_F(VelkCliInfluxDirect, ATwentySecondOutageLosesNoPointAndWritesNoneTwice)
{
    std::vector<std::unique_ptr<sim::SimulatedBoard>> boards;
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        sim::BoardOptions options;
        options.seed = 20 + i;
        boards.push_back(std::make_unique<sim::SimulatedBoard>(options));
        ASSERT_TRUE(boards.back()->Open() && boards.back()->Start());
        paths.push_back(boards.back()->DevicePath());
    }
    const fs::path out = TestRoot() / "outage.influx";
    // --output keeps every line, and --spool holds readings while the server cannot take them.
    CliRun cli(Args(paths, {"--duration", "40", "--output", out.string(), "--spool",
                            (TestRoot() / "spool-outage").string()}));
    // The server stops about 8 s in and returns about 28 s in, leaving some 12 s of the 40 to
    // empty the spool. Wait then allows 30 s more.
    std::this_thread::sleep_for(std::chrono::seconds(8));
    server_.Stop();
    std::this_thread::sleep_for(std::chrono::seconds(20));
    ASSERT_TRUE(server_.Restart()) << server_.Log();
    ASSERT_EQ(cli.Wait(30000), 0) << cli.err;

    std::ifstream in(out);
    const auto written = Written(std::string(std::istreambuf_iterator<char>(in), {}));
    // 3 boards × 10 readings a second × 35 s = 1050. This is a floor that allows 5 of the 40 s for
    // start-up.
    ASSERT_GT(written.size(), 3u * 10 * 35) << "ten readings a second from each board";
    const auto points = Points();
    EXPECT_EQ(Keys(points), written) << "each record once, with its own time";
    std::cout << "written " << written.size() << ", points " << points.size() << "\n" << cli.err;
    const std::string away = "cannot write to InfluxDB " + url_ + " lab";
    const auto said = cli.err.find(away);
    EXPECT_NE(said, std::string::npos) << cli.err;
    // A second match after the first would mean the outage was reported more than once.
    EXPECT_EQ(cli.err.find(away, said + 1), std::string::npos) << "said once for the outage\n" << cli.err;
    // A wait of 20 s: said once (at most once a minute).
    const auto waiting = cli.err.find(" readings wait, the oldest since ");
    EXPECT_NE(waiting, std::string::npos) << cli.err;
    EXPECT_EQ(cli.err.find(" readings wait, the oldest since ", waiting + 1), std::string::npos) << cli.err;
    EXPECT_NE(cli.err.find("takes the points again"), std::string::npos) << cli.err;
    // The closing note counts every written record as delivered and none left in the spool.
    EXPECT_NE(cli.err.find(std::to_string(written.size()) + " delivered, 0 waiting in the spool"), std::string::npos)
        << cli.err;
}

// Killed while the server is away: the next run on the same spool delivers
// what the killed one had read. Then a batch the server refuses as
// malformed: said in the server's words, and not sent again.
TEST_F(VelkCliInfluxDirect, AKilledRunsReadingsComeWithTheNextAndARefusedBatchIsNotRetried)
{
    sim::BoardOptions options;
    options.seed = 31;
    sim::SimulatedBoard board(options);
    ASSERT_TRUE(board.Open() && board.Start());
    const std::string spool = (TestRoot() / "spool-killed").string();
    // The server is down before the run starts, so every reading the killed run makes can only be
    // spooled.
    server_.Stop();
    std::string first;
    {
        CliRun killed(Args({board.DevicePath()}, {"--spool", spool}));
        // This waits up to 10 s for 30 printed lines, so enough readings are spooled before the
        // kill.
        ASSERT_TRUE(killed.WaitForLines(30, 10000)) << killed.err;
        killed.Signal(SIGKILL);
        // Wait collects the remaining output. Its -1, for a death by signal, is not checked.
        killed.Wait();
        first = killed.out;
    }
    ASSERT_TRUE(server_.Restart()) << server_.Log();
    // Same spool: this run must deliver the killed run's readings as well as its own 5.
    CliRun next(Args({board.DevicePath()}, {"--count", "5", "--spool", spool}));
    ASSERT_EQ(next.Wait(20000), 0) << next.err;
    auto written = Written(first);
    for (const auto& key : Written(next.out)) written.insert(key);
    // Each line the killed run put out is in; it may have read a few more
    // that it had not printed yet.
    const auto points = Keys(Points());
    for (const auto& key : written) EXPECT_EQ(points.count(key), 1u) << key.first << " " << key.second;
    // Readings already spooled but not yet printed when SIGKILL came also arrive. Up to 3 such
    // extra points are allowed.
    EXPECT_LE(points.size(), written.size() + 3) << "no more than a few readings were read but not printed";
    std::cout << "killed run: " << Written(first).size() << " records printed before SIGKILL, next run "
              << Written(next.out).size() << "; points " << points.size() << "\n";

    // red as a string (in the shard of now, where field types hold): the
    // server refuses the integers that follow.
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_EQ(Http(server_.port(), "POST", "/query?u=admin&p=adm1n-pw&q=" + UrlEncode("CREATE DATABASE typed")).status,
              200);
    // Storing red as a string at the current time fixes red's type in this shard, so velk-cli's
    // integer red is refused.
    ASSERT_EQ(Http(server_.port(), "POST", "/write?u=admin&p=adm1n-pw&db=typed", "velk,board=x red=\"bright\" " + std::to_string(now) + "\n").status,
              204);
    std::vector<std::string> args = Args({board.DevicePath()}, {"--count", "5", "--spool", spool});
    // The first "lab" in the arguments is the --influx-db value, since ports are device paths and
    // the URL is one string. It is replaced so this run writes to typed.
    args[std::find(args.begin(), args.end(), "lab") - args.begin()] = "typed";
    CliRun refused(args);
    ASSERT_EQ(refused.Wait(20000), 0) << refused.err;
    EXPECT_NE(refused.err.find("refused points of a batch of"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("field type conflict"), std::string::npos) << refused.err;
    // "0 waiting" shows that the refused batch was dropped from the spool rather than kept for
    // another try.
    EXPECT_NE(refused.err.find(", 0 waiting in the spool"), std::string::npos) << refused.err;
}

// Nothing to write to and a spool of 8 kB: the oldest readings go, and the
// closing note counts them.
TEST_F(VelkCliInfluxDirect, ASpoolAtItsLimitDropsTheOldestAndSaysHowMany)
{
    std::vector<std::unique_ptr<sim::SimulatedBoard>> boards;
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        boards.push_back(std::make_unique<sim::SimulatedBoard>(sim::BoardOptions{}));
        ASSERT_TRUE(boards.back()->Open() && boards.back()->Start());
        paths.push_back(boards.back()->DevicePath());
    }
    server_.Stop();
    const fs::path spool = TestRoot() / "spool-small";
    // The server is down and the spool is capped at 8K, while 3 boards each give 30 records.
    CliRun cli(Args(paths, {"--count", "30", "--spool", spool.string(), "--spool-max", "8K"}));
    ASSERT_EQ(cli.Wait(20000), 0) << cli.err;
    // Standard output gets all 90 lines whatever the spool does with them.
    ASSERT_EQ(SplitLines(cli.out).size(), 90u);
    // delivered starts at 99, so a note that failed to set it cannot pass the check for 0.
    unsigned long delivered = 99, waiting = 0, dropped = 0;
    const auto note = cli.err.find(" delivered, ");
    ASSERT_NE(note, std::string::npos) << cli.err;
    // The note's numbers start after the ": " that comes before " delivered, ".
    const auto start = cli.err.rfind(": ", note) + 2;
    // %*s skips the one word between "spool" and the dropped count.
    ASSERT_EQ(std::sscanf(cli.err.c_str() + start, "%lu delivered, %lu waiting in the spool %*s %lu dropped", &delivered,
                          &waiting, &dropped),
              3)
        << cli.err;
    EXPECT_EQ(delivered, 0u);
    EXPECT_GT(dropped, 0u);
    // Every record written is either still waiting or counted as dropped.
    EXPECT_EQ(waiting + dropped, 90u) << cli.err;
    std::cout << "spool of 8K: 90 written, " << waiting << " waiting, " << dropped << " dropped\n";
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(spool))
        if (e.path().extension() == ".seg") bytes += e.file_size();
    // Only segment files count. 8u << 10 is 8192 bytes, the 8K limit.
    EXPECT_LE(bytes, 8u << 10);
}

}  // namespace
}  // namespace velk::test
