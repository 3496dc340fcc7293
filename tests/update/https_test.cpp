// The updater against a real HTTPS server started by the test, whose
// throw-away certificate authority is the client's only one.
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"
#include "update/check.hpp"
#include "update/download.hpp"
#include "update/fetch_manifest.hpp"
#include "update/sha256.hpp"

namespace kivo::update {
namespace {

namespace fs = std::filesystem;
using test_support::ChildProcess;
using test_support::TempDir;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened reads as empty, which lets first_line be asked about a port
    // file that does not exist yet.
    return {std::istreambuf_iterator<char>(in), {}};
}

// Uses the updater's own Sha256, so these tests cover the comparison of checksums and not the
// algorithm.
std::string digest_of(std::string_view bytes) {
    Sha256 d;
    d.add(bytes);
    return d.hex();
}

std::string first_line(const fs::path& p) {
    const std::string text = read_file(p);
    const auto end = text.find('\n');
    // A line without its newline counts as not there yet. Otherwise a half-written port, "80" of
    // "8080", could be taken for the whole.
    return end == std::string::npos ? "" : text.substr(0, end);
}

// The test server over the served folder: HTTPS given a certificate and its
// key, else plain HTTP. Its port is the first line of `port_file`.
ChildProcess start_server(const std::vector<std::string>& cert_and_key, const fs::path& port_file);

// One server for the whole suite: the files it serves are written by each test.
class Https : public ::testing::Test {
protected:
    // Started by the first test, so that a server failing to start fails
    // that test rather than skipping the suite.
    void SetUp() override {
        // dir_ is set at the start of start(), so a failed start is not tried again; later tests
        // stop at the check of origin_ instead.
        if (!dir_) start();
        // A fatal failure inside start() only returns from start(), so the outcome has to be
        // tested again here.
        ASSERT_FALSE(origin_.empty()) << "the test server did not start";
    }
    static void start() {
        dir_ = new TempDir;
        fs::create_directory(served());
        const auto cert = (*dir_ / "cert.pem").string();
        const auto key = (*dir_ / "key.pem").string();
        const auto made = test_support::run_process(
            {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", key, "-out", cert},
            "/dev/null", test_support::Output::CollectBoth);
        ASSERT_EQ(made.status, 0) << made.err;
        server_ = new ChildProcess(start_server({cert, key}, *dir_ / "port"));
        const auto port = first_line(*dir_ / "port");
        ASSERT_FALSE(port.empty());
        // Set last: any fatal failure above leaves it empty, which is how SetUp recognises a
        // failed start.
        origin_ = "https://127.0.0.1:" + port;
    }
    static void TearDownTestSuite() {
        // The server goes before the folder it serves from. Exchanging with null lets SetUp start
        // afresh if the suite is run again in the same process.
        delete std::exchange(server_, nullptr);
        delete std::exchange(dir_, nullptr);
        origin_.clear();
    }

    static fs::path served() { return *dir_ / "served"; }
    static HttpOptions trusting() { return HttpOptions{(*dir_ / "cert.pem").string()}; }
    static void serve(const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before any request is made.
        std::ofstream(served() / name, std::ios::binary) << bytes;
    }

    // Size and checksum are what the website would promise; they are passed apart from the served
    // file so that a test can make them disagree.
    DownloadRequest request(const std::string& path, std::uint64_t size, std::string sha256) const {
        return DownloadRequest{origin_ + path,       size,           std::move(sha256),
                               "/opt/Kivo.AppImage", parent_.path(), trusting()};
    }
    bool parent_empty() const { return fs::is_empty(parent_.path()); }

    static TempDir* dir_;
    static ChildProcess* server_;
    static std::string origin_;
    // Not static, so each test begins with an empty folder and parent_empty() tells only of its
    // own downloads.
    TempDir parent_;  // where download folders are made
    // 300,011 bytes with the 11 of the ending.
    std::string program_ = std::string(300'000, 'k') + "new program";
};

ChildProcess start_server(const std::vector<std::string>& cert_and_key, const fs::path& port_file) {
    // The served folder is found beside the port file, so a port file has to lie directly in dir_.
    std::vector<std::string> argv{"/usr/bin/python3", KIVO_TEST_SERVER, (port_file.parent_path() / "served").string()};
    argv.insert(argv.end(), cert_and_key.begin(), cert_and_key.end());
    // The server's standard output is the port file, which is how its port becomes known.
    auto server = ChildProcess::spawn({.argv = argv, .output = port_file, .error = 2});
    // Not an ASSERT, as those need a function returning void; callers find an empty port instead.
    EXPECT_TRUE(test_support::wait_until([&] { return !first_line(port_file).empty(); }));
    return server;
}

TempDir* Https::dir_ = nullptr;
ChildProcess* Https::server_ = nullptr;
std::string Https::origin_;

TEST_F(Https, ReadsTheManifestOnlyFromTheTrustedServer) {
    serve(
        "latest.json",
        R"({"version":"0.5.0","title":"New","downloads":{"linux":{"url":"https://x.test/Kivo.AppImage","size":5,"sha256":"ab"}}})");
    const auto latest = fetch_manifest(origin_ + "/latest.json", trusting());
    ASSERT_TRUE(latest.has_value()) << latest.error().full();
    EXPECT_EQ(latest->version, "0.5.0");
    ASSERT_TRUE(latest->downloads.linux.has_value());
    EXPECT_EQ(latest->downloads.linux->size, 5u);

    // A redirect within https is followed, and the manifest behind it is read as usual.
    const auto redirected = fetch_manifest(origin_ + "/redirect/latest.json", trusting());
    ASSERT_TRUE(redirected.has_value()) << redirected.error().full();
    EXPECT_EQ(redirected->title, "New");

    // The system's authorities do not know the test's certificate.
    const auto untrusted = fetch_manifest(origin_ + "/latest.json");
    ASSERT_FALSE(untrusted.has_value());
    // Only one word is looked for, since the full sentence comes from the TLS library and varies.
    EXPECT_NE(untrusted.error().full().find("certificate"), std::string::npos) << untrusted.error().full();
}

TEST_F(Https, PlainHttpOnlyToThisMachineWithAPort) {
    serve("latest.json", R"({"version":"0.6.0"})");
    // A name of its own, as "port" still belongs to the suite's HTTPS server.
    const fs::path port_file = *dir_ / "plain-port";
    ChildProcess plain = start_server({}, port_file);
    const auto port = first_line(port_file);
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        // No HttpOptions are needed: a plain connection has no certificate to check.
        const auto latest = fetch_manifest("http://" + host + ":" + port + "/latest.json");
        ASSERT_TRUE(latest.has_value()) << latest.error().full();
        EXPECT_EQ(latest->version, "0.6.0");
    }
    // A plain request follows no redirect: redirects must lead to https, which it may not speak.
    const auto redirected = fetch_manifest("http://127.0.0.1:" + port + "/redirect/latest.json");
    ASSERT_FALSE(redirected.has_value());
    const auto portless = fetch_manifest("http://127.0.0.1/latest.json");
    ASSERT_FALSE(portless.has_value());
    // The address rule's own message, so the request was turned down for its address and not for a
    // failed connection.
    EXPECT_EQ(portless.error().full(), "the update address isn't served over HTTPS");
}

TEST_F(Https, TheCheckComparesTheOfferWithTheRunningVersion) {
    serve("latest.json", R"({"version":"0.5.0"})");
    const auto url = origin_ + "/latest.json";
    EXPECT_EQ(check_for_update(url, "0.4.15", trusting()), CheckResult(NewerFound{Latest{"0.5.0", "", {}}}));
    EXPECT_EQ(check_for_update(url, "0.5.0", trusting()), CheckResult(UpToDate{}));
    // Parts are compared as numbers: 10 is above 5, so 0.5.0 is older. As text, "0.5.0" would sort
    // after "0.10.0" and look newer.
    EXPECT_EQ(check_for_update(url, "0.10.0", trusting()), CheckResult(UpToDate{}));
    // A failure to fetch becomes a CheckFailed with the error's text, not an exception or an
    // UpToDate.
    EXPECT_EQ(check_for_update("http://127.0.0.1/latest.json", "0.4.15", trusting()),
              CheckResult(CheckFailed{"the update address isn't served over HTTPS"}));
}

TEST_F(Https, ACheckOnItsWorkerReadsTheAddressFromTheEnvironment) {
    serve("latest.json", R"({"version":"99.0.0","title":"Far ahead"})");
    const fs::path port_file = *dir_ / "worker-port";
    ChildProcess plain = start_server({}, port_file);
    ::setenv("KIVO_UPDATE_URL", ("http://localhost:" + first_line(port_file) + "/latest.json").c_str(), 1);
    // Atomic because the callback may run on the worker's thread while the test reads the count.
    std::atomic<int> repaints = 0;
    // The real clock and the real launch_check, so the result crosses from an actual worker.
    UpdateChecker checker(kivo::clock(), [&] { return launch_check([&] { ++repaints; }); });
    checker.start(true);
    std::optional<CheckReport> report;
    // poll gives a report away once, so it is kept from inside the condition. The variable stays
    // set until then, as the worker reads it in its own time.
    EXPECT_TRUE(test_support::wait_until([&] { return (report = checker.poll()).has_value(); }));
    ::unsetenv("KIVO_UPDATE_URL");
    // The first fatal check comes after the variable is removed, so a failure cannot leave the
    // address to later tests.
    ASSERT_TRUE(report.has_value());
    ASSERT_TRUE(std::holds_alternative<NewerFound>(report->result));
    EXPECT_EQ(std::get<NewerFound>(report->result).latest.title, "Far ahead");
    EXPECT_EQ(report->notice, Notice::done("Kivo 99.0.0 is available"));
    EXPECT_EQ(repaints.load(), 1);
}

// Needs no server: only the choice of address is tested and nothing is fetched.
TEST(ManifestAddress, TheEnvironmentsAddressElseTheSites) {
    ::unsetenv("KIVO_UPDATE_URL");
    EXPECT_EQ(manifest_address(), "https://kivo.app/latest.json");
    ::setenv("KIVO_UPDATE_URL", "http://127.0.0.1:9/latest.json", 1);
    EXPECT_EQ(manifest_address(), "http://127.0.0.1:9/latest.json");
    ::unsetenv("KIVO_UPDATE_URL");
}

TEST_F(Https, RefusesARedirectToPlainHttp) {
    const auto latest = fetch_manifest(origin_ + "/redirect-http/latest.json", trusting());
    ASSERT_FALSE(latest.has_value());
    // libcurl's own wording, passed on unchanged: after a redirect only https is allowed.
    EXPECT_EQ(latest.error().full(), "Protocol \"http\" not supported or disabled in libcurl");
}

TEST_F(Https, RefusesAnOversizedManifestAlsoWhenChunked) {
    // The title alone has 70,000 characters, over the limit of 65,536 bytes.
    const std::string big = R"({"version":"0.5.0","title":")" + std::string(70'000, 't') + "\"}";
    serve("big.json", big);
    // A chunked reply does not announce its length, so the limit must also hold while the bytes
    // arrive.
    for (const char* path : {"/big.json", "/chunked/big.json"}) {
        SCOPED_TRACE(path);
        const auto latest = fetch_manifest(origin_ + path, trusting());
        ASSERT_FALSE(latest.has_value());
        EXPECT_EQ(latest.error().full(), "the reply is larger than 65536 bytes");
    }
    // A small chunked manifest reads whole.
    serve("small.json", R"({"version":"0.5.1"})");
    const auto small = fetch_manifest(origin_ + "/chunked/small.json", trusting());
    ASSERT_TRUE(small.has_value()) << small.error().full();
    EXPECT_EQ(small->version, "0.5.1");
}

TEST_F(Https, AGoodDownloadReachesReady) {
    serve("Kivo-0.5.0.AppImage", program_);
    std::vector<DownloadState> seen;
    int repaints = 0;
    {
        DownloadJob job(request("/Kivo-0.5.0.AppImage", program_.size(), digest_of(program_)), [&] { ++repaints; });
        ASSERT_TRUE(test_support::wait_until([&] {
            const auto& state = job.poll();
            // Only changes are kept, since the polling sees the same state many times.
            if (seen.empty() || seen.back() != state) seen.push_back(state);
            // Failed ends the wait too, so a failure shows at once and not as a timeout.
            return std::holds_alternative<Ready>(state) || std::holds_alternative<Failed>(state);
        }));
    }
    // The job is already destroyed here, yet the file is read below: a finished download outlives
    // its job.
    ASSERT_TRUE(std::holds_alternative<Ready>(seen.back()));
    const auto& ready = std::get<Ready>(seen.back());
    EXPECT_EQ(read_file(ready.file), program_);
    EXPECT_EQ(ready.file.filename(), "Kivo-0.5.0.AppImage");
    EXPECT_EQ(ready.program, "/opt/Kivo.AppImage");
    EXPECT_EQ(ready.file.parent_path(), ready.folder);
    // Each download gets a folder of its own inside the parent, open to the owner alone.
    EXPECT_EQ(ready.folder.parent_path(), parent_.path());
    EXPECT_EQ(fs::status(ready.folder).permissions(), fs::perms::owner_all);
    // Readable and writable by the owner, not yet executable.
    EXPECT_EQ(fs::status(ready.file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_GT(repaints, 0);
    for (const auto& state : seen) {
        if (const auto* d = std::get_if<Downloading>(&state)) {
            EXPECT_GE(d->fraction, 0.0f);
            EXPECT_LE(d->fraction, 1.0f);
        }
    }
}

TEST_F(Https, DroppingADownloadStopsItAndLeavesNothing) {
    // Served slowly enough (about 15 s in all) that the job is dropped mid-way.
    serve("Kivo-slow.AppImage", program_);
    {
        DownloadJob job(request("/slow/Kivo-slow.AppImage", program_.size(), digest_of(program_)), {});
        // Waits until some bytes have come in, so the job is dropped during the transfer and not
        // before it.
        ASSERT_TRUE(test_support::wait_until([&] {
            const auto* d = std::get_if<Downloading>(&job.poll());
            return d && d->fraction > 0.0f;
        }));
        // Shows that there is something to remove, without which the last check would prove
        // nothing.
        EXPECT_FALSE(parent_empty());
    }
    // Checked straight after the job's scope ends, so its destructor must have stopped the work
    // and removed the folder before returning.
    EXPECT_TRUE(parent_empty());
}

TEST_F(Https, RefusesBadFilesAndLeavesNothing) {
    serve("Kivo-0.5.0.AppImage", program_);
    // 5000 bytes over the promised size, well past the 1024 a transfer may exceed it by.
    serve("Kivo-big.AppImage", program_ + std::string(5000, 'x'));
    const auto n = program_.size();
    const auto sha = digest_of(program_);
    struct Case {
        const char* what;
        DownloadRequest request;
        std::string text;
    };
    // A transfer is cut off once it passes the promised size by more than 1024 bytes: for 300,011
    // the limit is 301,035, and the big file has 305,011. Smaller differences download fully and
    // fail on the exact size afterwards. The tampered row has the right size, so it gets as far as
    // the checksum.
    const Case cases[] = {
        {"short", request("/Kivo-0.5.0.AppImage", n + 1, sha),
         fmt::format("the download is {} bytes, not {}", n, n + 1)},
        {"a little long", request("/Kivo-0.5.0.AppImage", n - 1, sha),
         fmt::format("the download is {} bytes, not {}", n, n - 1)},
        {"far too long", request("/Kivo-big.AppImage", n, sha),
         fmt::format("download failed: the reply is larger than {} bytes", n + 1024)},
        {"far too long, chunked", request("/chunked/Kivo-big.AppImage", n, sha),
         fmt::format("download failed: the reply is larger than {} bytes", n + 1024)},
        {"tampered", request("/Kivo-0.5.0.AppImage", n, digest_of(program_ + "x")),
         "the download doesn't match the website's checksum"},
        {"missing", request("/Kivo-gone.AppImage", n, sha), "download failed: The requested URL returned error: 404"},
        {"redirected to http", request("/redirect-http/Kivo-0.5.0.AppImage", n, sha),
         "download failed: Protocol \"http\" not supported or disabled in libcurl"},
        {"untrusted", DownloadRequest{origin_ + "/Kivo-0.5.0.AppImage", n, sha, "/opt/k", parent_.path(), {}},
         "download failed: SSL certificate problem: "},
        {"plain http elsewhere",
         DownloadRequest{"http://127.0.0.1.evil.test:80/Kivo.AppImage", n, sha, "/opt/k", parent_.path(), trusting()},
         "the installer isn't served over HTTPS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = download_program(c.request);
        ASSERT_FALSE(got.has_value());
        // A text ending in ": " is only the beginning of the message; the rest is the TLS
        // library's reason.
        if (c.text.ends_with(": ")) EXPECT_TRUE(got.error().full().starts_with(c.text)) << got.error().full();
        else EXPECT_EQ(got.error().full(), c.text);
        // Checked for each row, so leftovers are blamed on the case that made them.
        EXPECT_TRUE(parent_empty());
    }
}

TEST_F(Https, ReportsProgressAtMostEvery120MsThenTheCheck) {
    serve("Kivo-0.5.0.AppImage", program_);
    FakeClock clock;  // standing still: only the first report passes, then the final one
    std::vector<std::string> said;
    const DownloadReport report{[&](float f) { said.push_back(fmt::format("{}", f)); },
                                [&] { said.push_back("verifying"); }, nullptr, &clock};
    // Called directly instead of through a DownloadJob, so both callbacks have run by the time it
    // returns.
    const auto got = download_program(request("/Kivo-0.5.0.AppImage", program_.size(), digest_of(program_)), report);
    ASSERT_TRUE(got.has_value()) << got.error().full();
    // The final 1 is reported although the clock has not moved, so a progress bar ends full before
    // the checksum is verified.
    EXPECT_EQ(said, (std::vector<std::string>{"0", "1", "verifying"}));
}

}  // namespace
}  // namespace kivo::update
