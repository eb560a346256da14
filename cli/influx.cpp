// SPDX-License-Identifier: MIT
#include "cli/influx.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <curl/curl.h>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <zlib.h>

#include "cli/backlog.h"
#include "cli/output.h"
#include "cli/secrets.h"
#include "sensor/record_influx.h"

namespace velk::cli {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBatchPoints = 5000;
constexpr auto kBatchTime = std::chrono::seconds(1);
constexpr auto kFirstRetry = std::chrono::milliseconds(250);
constexpr auto kLastRetry = std::chrono::seconds(1);  // a server back is written to within about a second

struct InfluxCredentials {
    std::string user, password, token;
};

// --influx-auth's file (user and password on two lines, or a token on one),
// else the environment; nullopt after saying why the file is not taken.
std::optional<InfluxCredentials> LoadInfluxCredentials(const Options& o)
{
    InfluxCredentials c;
    if (!o.influxAuth.empty()) {
        const auto lines = ReadSecretFile(o.influxAuth);
        if (!lines) return std::nullopt;
        std::vector<std::string> given;
        for (const std::string& l : *lines)
            if (!l.empty()) given.push_back(l);
        if (given.size() == 1) c.token = given[0];
        else if (given.size() == 2) {
            c.user = given[0];
            c.password = given[1];
        } else {
            std::cerr << "velk-cli: " << o.influxAuth << ": a user and a password on two lines, or a token on one\n";
            return std::nullopt;
        }
        return c;
    }
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v != nullptr ? v : "");
    };
    c.token = env("VELK_INFLUX_TOKEN");
    c.user = env("VELK_INFLUX_USER");
    c.password = env("VELK_INFLUX_PASSWORD");
    return c;
}

// Returns true only if one deflate call with Z_FINISH compresses all of the input; the stream is
// freed on both paths.
bool Gzip(const std::string& in, std::string& out)
{
    z_stream z{};
    // A windowBits of 15 + 16 makes zlib write a gzip wrapper rather than a raw zlib stream, which
    // the Content-Encoding: gzip header set in Open depends on.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // deflateBound gives an upper size for the whole output, so a single Z_FINISH call can end the
    // stream; Z_STREAM_END is returned only if it did.
    out.resize(deflateBound(&z, static_cast<uLong>(in.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END;
}

// The server's own words from an error's body: 1.x's "error", 2.x's "message".
std::string ServerMessage(const std::string& body)
{
    // Parsing with no callback and exceptions off returns a discarded value for bad JSON, which
    // fails is_object and falls through to the raw text.
    const auto j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_object()) {
        for (const char* key : {"error", "message"})
            if (j.contains(key) && j[key].is_string()) return j[key].get<std::string>();
    }
    // A body that is not such JSON is cut to its first 300 characters, and trailing line ends are
    // removed so the message stays on one line.
    std::string text = body.substr(0, 300);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// libcurl write callback that appends the reply body to reply_. Returning less than size * n would
// make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* into)
{
    static_cast<std::string*>(into)->append(data, size * n);
    return size * n;
}

// Add runs on the caller's thread and only appends to the spool. Run, on a worker thread, takes
// batches, and Send gzips and posts each one. Points are acknowledged when they are taken or
// refused, and rewound for a retry when sending fails.
class CurlInflux : public InfluxTarget {
public:
    explicit CurlInflux(const Options& o) : options_(o) {}
    // Without a Stop call, stop_ ends the loop at once with no drain. The thread is joined before
    // the curl handle and header list it uses are freed.
    ~CurlInflux() override
    {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        if (curl_ != nullptr) curl_easy_cleanup(curl_);
        if (headers_ != nullptr) curl_slist_free_all(headers_);
    }

    // Steps run in order: check the URL, make the handle, build the URL, open the spool and
    // backlog, set headers and options. The worker is started last, so Run sees all of them set.
    bool Open(const InfluxCredentials& credentials)
    {
        std::string base = options_.influx;
        if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0) {
            Say("velk-cli: --influx " + base + ": an http:// or https:// URL");
            return false;
        }
        while (!base.empty() && base.back() == '/') base.pop_back();
        curl_ = curl_easy_init();
        if (curl_ == nullptr) {
            Say("velk-cli: cannot make an HTTP client");
            return false;
        }
        auto escape = [&](const std::string& s) {
            char* e = curl_easy_escape(curl_, s.c_str(), static_cast<int>(s.size()));
            std::string out = e != nullptr ? e : "";
            curl_free(e);
            return out;
        };
        // A bucket selects the 2.x endpoint with org and bucket; otherwise the 1.x /write endpoint
        // with db is used.
        const bool v2 = !options_.influxBucket.empty();
        url_ = v2 ? base + "/api/v2/write?org=" + escape(options_.influxOrg) + "&bucket=" +
                        escape(options_.influxBucket) + "&precision=ns"
                  : base + "/write?db=" + escape(options_.influxDb) + "&precision=ns";
        target_ = "InfluxDB " + base + " " + (v2 ? options_.influxBucket : options_.influxDb);
        std::string where;
        spool_ = OpenTargetSpool(options_, "influx-" + base.substr(base.find("//") + 2) + "-" +
                                               (v2 ? options_.influxOrg + "-" + options_.influxBucket : options_.influxDb),
                                 where);
        // No target is made without a spool to keep points in.
        if (!spool_) return false;
        backlog_.emplace(target_, *spool_, where);

        headers_ = curl_slist_append(headers_, "Content-Type: text/plain; charset=utf-8");
        headers_ = curl_slist_append(headers_, "Content-Encoding: gzip");
        // A token wins. User and password are used only when there is no token, and with neither
        // the request has no authentication.
        if (!credentials.token.empty())
            headers_ = curl_slist_append(headers_, ("Authorization: Token " + credentials.token).c_str());
        else if (!credentials.user.empty()) {
            curl_easy_setopt(curl_, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(curl_, CURLOPT_USERNAME, credentials.user.c_str());
            curl_easy_setopt(curl_, CURLOPT_PASSWORD, credentials.password.c_str());
        }
        curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(curl_, CURLOPT_POST, 1L);
        // Needed because libcurl runs on the worker thread; with this option libcurl does not use
        // signals for its timeouts.
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
        // Each batch is capped at 3 s to connect and 20 s overall, so a stalled server becomes a
        // Failed send that is retried.
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, 20000L);
        curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply_);
        curl_easy_setopt(curl_, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
        if (!options_.influxCafile.empty()) curl_easy_setopt(curl_, CURLOPT_CAINFO, options_.influxCafile.c_str());
        if (!options_.influxCapath.empty()) curl_easy_setopt(curl_, CURLOPT_CAPATH, options_.influxCapath.c_str());
        if (!options_.influxCert.empty()) curl_easy_setopt(curl_, CURLOPT_SSLCERT, options_.influxCert.c_str());
        if (!options_.influxKey.empty()) curl_easy_setopt(curl_, CURLOPT_SSLKEY, options_.influxKey.c_str());
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    // InfluxLine's last character is dropped because Send puts a newline after each payload.
    void Add(const ReadingRecord& record, const std::string& board) override
    {
        std::string line = InfluxLine(record, board);
        line.pop_back();
        spool_->Append(line, record.time);
    }

    // stopping_ starts the drain in Run. After the join, Sync persists whatever was not sent, and
    // the backlog reports.
    void Stop() override
    {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        spool_->Sync();
        backlog_->Summary();
    }

private:
    // Taken and Refused are both acknowledged; Failed is rewound and retried.
    enum class Sent { Taken, Refused, Failed };

    void Run()
    {
        auto lastSend = Clock::now(), lastSync = Clock::now();
        auto retryAt = Clock::time_point{};
        Clock::duration delay = kFirstRetry;
        // At the end: what waits goes while the server takes it.
        auto progress = Clock::time_point{};
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto now = Clock::now();
            if (now - lastSync >= std::chrono::seconds(1)) {
                spool_->Sync();
                lastSync = now;
            }
            backlog_->Tick();
            const bool ending = stopping_;
            // progress is first stamped when stopping is seen, then after each taken batch. The
            // drain therefore lasts while the server keeps taking points and ends 3 s after the
            // last success, or once nothing waits.
            if (ending && progress == Clock::time_point{}) progress = now;
            if (ending && (now - progress > std::chrono::seconds(3) || spool_->Count().waiting == 0)) break;
            if (now < retryAt) continue;
            // Outside the drain, a send waits for 5000 waiting points or one second since the last
            // send; during the drain, batches go back to back.
            if (!ending && now - lastSend < kBatchTime && spool_->Count().waiting < kBatchPoints) continue;
            const auto batch = spool_->Take(kBatchPoints);
            lastSend = now;
            if (batch.empty()) continue;
            const Sent sent = Send(batch);
            if (sent == Sent::Failed) {
                // Rewind offers the taken but unacknowledged items again at the next Take.
                spool_->Rewind();
                retryAt = Clock::now() + delay;
                // The delay doubles up to the cap: 250 ms, 500 ms, 1 s, 1 s.
                delay = std::min<Clock::duration>(delay * 2, kLastRetry);
                continue;
            }
            // Also reached for Refused, which drops the batch because resending would be refused
            // again.
            for (const Spool::Item& item : batch) spool_->Ack(item.seq);
            delay = kFirstRetry;
            progress = Clock::now();
        }
    }

    Sent Send(const std::vector<Spool::Item>& batch)
    {
        std::string body;
        for (const Spool::Item& item : batch) {
            body += item.payload;
            body += '\n';
        }
        std::string gz;
        // A gzip failure counts as Failed, so the points are kept and retried.
        if (!Gzip(body, gz)) return Sent::Failed;
        reply_.clear();
        // Cleared so that a message from an earlier transfer is not reported for this one.
        error_[0] = '\0';
        // libcurl does not copy POSTFIELDS; gz stays alive until curl_easy_perform returns.
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, gz.data());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(gz.size()));
        const CURLcode rc = curl_easy_perform(curl_);
        long status = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        std::string problem;
        // Curl codes are negated so they never equal an HTTP status. For example, a refused
        // connection is -7, while 503 stays 503.
        const long kind = rc != CURLE_OK ? -static_cast<long>(rc) : status;  // what is said once
        if (rc != CURLE_OK) problem = "cannot write to " + target_ + ": " + (error_[0] != '\0' ? error_ : curl_easy_strerror(rc));
        else if (status == 400) {
            // Malformed: the rest of the batch is written; sending it again
            // would be refused again.
            Say("velk-cli: " + target_ + " refused points of a batch of " + std::to_string(batch.size()) + ": " +
                ServerMessage(reply_));
            return Sent::Refused;
        } else if (status / 100 != 2)
            problem = target_ + " answered " + std::to_string(status) + ": " + ServerMessage(reply_);
        // Any 2xx status is success. Recovery is reported only when a problem was the last thing
        // said.
        if (problem.empty()) {
            if (problem_ != 0) Say("velk-cli: " + target_ + " takes the points again");
            problem_ = 0;
            return Sent::Taken;
        }
        // A message appears only when the kind of problem changes, so a run of 503 answers prints
        // once.
        if (kind != problem_) Say("velk-cli: " + problem + "; trying again, the points kept");
        problem_ = kind;
        return Sent::Failed;
    }

    Options options_;
    std::string url_, target_;
    CURL* curl_ = nullptr;
    curl_slist* headers_ = nullptr;
    char error_[CURL_ERROR_SIZE] = {};
    std::string reply_;
    long problem_ = 0;  // the last said (a status, or minus libcurl's code), to say each once
    std::unique_ptr<Spool> spool_;
    std::optional<Backlog> backlog_;
    std::thread thread_;
    // stopping_ asks Run to drain and finish; stop_, set only by the destructor, makes it quit at
    // once.
    std::atomic<bool> stopping_{false}, stop_{false};
};

}  // namespace

std::unique_ptr<InfluxTarget> InfluxTarget::Start(const Options& o)
{
    // The function-static makes curl_global_init run once, before the first handle is made.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)init;
    const auto credentials = LoadInfluxCredentials(o);
    // Returns null when credentials or Open fail; both print their reason first.
    if (!credentials) return nullptr;
    auto target = std::make_unique<CurlInflux>(o);
    if (!target->Open(*credentials)) return nullptr;
    return target;
}

}  // namespace velk::cli
