/*
 * Exercises the passing of a file path from one process to a running one over real Unix sockets.
 * The listener side runs on a background thread, while the test thread plays the client through
 * hand_off_at or, for malformed bytes, raw_request. A request is "kivo-open 1", a newline and an
 * absolute path, ended by the client closing its sending side; "taken" and a newline accept it,
 * and a refused one is closed without a reply. Accepted paths land in a queue shared by the whole
 * process, so a test waits for its server future before it reads the queue or the logs.
 */
#include <sys/socket.h>
#include <sys/stat.h>

#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/log.hpp"
#include "open_requests/exchange.hpp"
#include "open_requests/open_requests.hpp"
#include "open_requests/socket_client.hpp"
#include "test_support/log_capture.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::open_requests {
namespace {

namespace fs = std::filesystem;
using test_support::raw_request;

using Paths = std::vector<fs::path>;

class ListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The info level is needed because the first test expects the queue's info line in the
        // captured log.
        log::init_with_filter("kivo=info");
        // Empties the process-wide queue, so that paths left by an earlier test cannot show up in
        // this one.
        take_all();
        auto bound = bind_listener(socket);
        ASSERT_TRUE(bound.has_value()) << bound.error().full();
        listener = std::move(*bound);
    }

    // Serves `count` connections on a thread of its own.
    std::future<void> serve(int count) {
        // The returned future joins the work: get() waits until all `count` connections were
        // served, and destroying the future waits as well, so the captured fixture outlives the
        // thread.
        return std::async(std::launch::async, [this, count] {
            for (int i = 0; i < count; ++i) serve_next(listener.get());
        });
    }

    // The order of the members matters: `socket` is built from `dir`, and on destruction the
    // listener closes before the temporary folder goes.
    test_support::TempDir dir;
    fs::path socket = dir.path() / "Kivo" / "open.sock";
    UniqueFd listener;
    test_support::LogCapture handoff_log{"kivo::open_requests::handoff"};
    test_support::LogCapture queue_log{"kivo::open_requests"};
};

TEST_F(ListenerTest, TakesAnAbsolutePathAndQueuesIt) {
    auto served = serve(1);
    EXPECT_TRUE(hand_off_at(socket, "/home/u/Pictures/a b.png"));
    // Waiting here makes the checks below free of races, since the server thread has finished with
    // the queue and the logs.
    served.get();
    EXPECT_EQ(take_all(), Paths{"/home/u/Pictures/a b.png"});
    EXPECT_EQ(queue_log.text(), "info kivo::open_requests: asked to open /home/u/Pictures/a b.png\n");
    EXPECT_EQ(handoff_log.text(), "");
}

TEST_F(ListenerTest, TakesAPathWhoseNameIsNotUtf8AsItsBytes) {
    // The space and the dot also end the hex escapes; a hex digit right after one would be read as
    // part of it.
    const fs::path name = "/home/u/Pictures/caf\xe9 \xff.png";  // Latin-1, as older systems wrote names
    auto served = serve(1);
    EXPECT_TRUE(hand_off_at(socket, name));
    served.get();
    EXPECT_EQ(take_all(), Paths{name});
    EXPECT_EQ(handoff_log.text(), "");
}

TEST_F(ListenerTest, TheSocketFolderIsPrivate) {
    struct stat st;
    ASSERT_EQ(::stat(socket.parent_path().c_str(), &st), 0);
    // The fixture only names the Kivo folder and does not make it, so these mode bits are the ones
    // bind_listener leaves.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

TEST_F(ListenerTest, RefusesWhatItDoesNotUnderstand) {
    struct Case {
        const char* what;
        // A std::string, not a C string, so the NUL case keeps its tail: 12 header bytes, 10 of
        // path, the NUL and 6 more make the 29 given. The too-long case is the header, a slash and
        // kMaxRequestBytes letters, 13 bytes over the limit.
        std::string request;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {"another version", "kivo-open 2\n/tmp/a.png", "not from Kivo"},
        {"too short", "kivo-open", "not from Kivo"},
        {"nothing", "", "not from Kivo"},
        {"a relative path", "kivo-open 1\nPictures/a.png", "not a full path"},
        {"header alone", "kivo-open 1\n", "not a full path"},
        {"a NUL inside", std::string("kivo-open 1\n/tmp/a.png\0/etc/x", 29), "not a full path"},
        {"too long", "kivo-open 1\n/" + std::string(kMaxRequestBytes, 'a'),
         "the request is longer than 65536 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto served = serve(1);
        const auto reply = raw_request(socket, c.request);
        served.get();
        EXPECT_EQ(reply, std::optional<std::string>(""));  // closed without a reply
        EXPECT_EQ(handoff_log.text(),
                  "warning kivo::open_requests::handoff: a request to open a file was not understood: " +
                      c.cause + "\n");
        EXPECT_EQ(take_all(), Paths{});
        // Without this the next case would compare its one line with the lines of all cases so
        // far.
        handoff_log.clear();
    }
}

TEST_F(ListenerTest, TheClientFallsThroughWhenRefused) {
    auto served = serve(1);
    EXPECT_FALSE(hand_off_at(socket, "relative/a.png"));
    // Returns only once a connection was served, so the client has to send even a relative path
    // and leave the refusal to the listener.
    served.get();
    EXPECT_EQ(take_all(), Paths{});
}

TEST_F(ListenerTest, ASilentClientDoesNotStopTheNextOne) {
    const int silent = test_support::connect_unix(socket);
    ASSERT_GE(silent, 0);
    // Serving starts after the silent client has connected, so that one is first in the backlog
    // and has to time out before the real hand-off gets its turn.
    auto served = serve(2);
    EXPECT_TRUE(hand_off_at(socket, "/tmp/next.png"));
    served.get();
    EXPECT_EQ(take_all(), Paths{"/tmp/next.png"});
    // An empty string means the listener closed the connection; had it been left open,
    // read_to_close would hit its own 10 s time-out and return none.
    EXPECT_EQ(test_support::read_to_close(silent), std::optional<std::string>(""));
    ::close(silent);
    EXPECT_EQ(handoff_log.text(),
              "warning kivo::open_requests::handoff: a request to open a file was not understood: "
              "Connection timed out\n");
}

TEST_F(ListenerTest, TwoRequestsAreQueuedInOrder) {
    auto served = serve(2);
    EXPECT_TRUE(hand_off_at(socket, "/tmp/1.png"));
    EXPECT_TRUE(hand_off_at(socket, "/tmp/2.png"));
    served.get();
    EXPECT_EQ(take_all(), (Paths{"/tmp/1.png", "/tmp/2.png"}));
}

TEST_F(ListenerTest, AnotherUserIsClosedUnread) {
    // The listener is told it belongs to another user, so this process is the stranger.
    const uid_t stranger = ::geteuid();
    // The uid passed in is the one the listener accepts; one more than our own makes this
    // process's connection foreign without needing a second account.
    auto served = std::async(std::launch::async, [&] { serve_next(listener.get(), stranger + 1); });
    EXPECT_EQ(raw_request(socket, "kivo-open 1\n/tmp/from-a-stranger.png"), std::optional<std::string>(""));
    served.get();
    EXPECT_EQ(take_all(), Paths{});
    EXPECT_EQ(handoff_log.text(), "warning kivo::open_requests::handoff: refused a connection from another user (" +
                                      std::to_string(stranger) + ")\n");
}

TEST_F(ListenerTest, IdleClientsCannotHoldUpARealHandOff) {
    std::vector<UniqueFd> idle;
    // All 24 connect before serving starts, so they stand ahead of the real hand-off in the
    // backlog.
    for (int i = 0; i < 24; ++i) {
        idle.emplace_back(test_support::connect_unix(socket));
        ASSERT_TRUE(idle.back());
    }
    auto serving = std::async(std::launch::async, [&] { serve_concurrently(listener.get()); });
    // A few at a time, the idle ones would take 2 s a round, past the client's 3 s wait for "taken".
    EXPECT_TRUE(hand_off_at(socket, "/tmp/real.png"));
    ::shutdown(listener.get(), SHUT_RDWR);
    // The shutdown above wakes the listener and lets serve_concurrently return; without it this
    // would wait for good. `idle` was declared earlier and so keeps its connections open until
    // then.
    serving.get();
    EXPECT_EQ(take_all(), Paths{"/tmp/real.png"});
}

// A one-shot server that records the request and answers with `reply`.
struct FakeServer {
    explicit FakeServer(fs::path path, std::string reply) : socket(std::move(path)) {
        auto bound = bind_listener(socket);
        listener = std::move(*bound);
        done = std::async(std::launch::async, [this, reply] {
            UniqueFd fd(::accept(listener.get(), nullptr, nullptr));
            // Returns once the client shuts down its sending side, so the reply goes out only
            // after the whole request is in.
            request = test_support::read_to_close(fd.get()).value_or("<error>");
            send_all(fd.get(), reply);
        });
    }
    fs::path socket;
    UniqueFd listener;
    std::string request;
    // Declared last and so destroyed first: its destructor waits for the thread, which still uses
    // the members above.
    std::future<void> done;
};

TEST(HandOffClient, TrueOnlyForTheExactReply) {
    struct Case {
        std::string reply;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"taken\n", true}, {"taken", false}, {"taken\nmore", false}, {"", false}, {"TAKEN\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        test_support::TempDir dir;
        FakeServer server(dir.path() / "open.sock", c.reply);
        EXPECT_EQ(hand_off_at(server.socket, "/tmp/x y.png"), c.taken);
        // The thread writes `request`, so it may be read only after this wait.
        server.done.get();
        EXPECT_EQ(server.request, "kivo-open 1\n/tmp/x y.png");
    }
}

TEST(HandOffClient, FailsQuietlyWithoutAListener) {
    test_support::TempDir dir;
    EXPECT_FALSE(hand_off_at(dir.path() / "open.sock", "/tmp/a.png"));
    // A name of 200 bytes does not fit the path field of a Unix socket address (108 bytes on
    // Linux), so there is no address to connect to.
    EXPECT_FALSE(hand_off_at(dir.path() / std::string(200, 'x'), "/tmp/a.png"));
}

TEST(HandOffClient, GivesUpOnAnInstanceThatDoesNotAnswer) {
    test_support::TempDir dir;
    const fs::path socket = dir.path() / "open.sock";
    auto bound = bind_listener(socket);
    ASSERT_TRUE(bound.has_value());

    // Nobody accepts: once the backlog is full, the connect itself waits.
    ASSERT_EQ(::listen(bound->get(), 0), 0);
    std::vector<int> queued;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so that a connect which finds the backlog full fails at once and does not
        // stall the test; the results are ignored on purpose, as filling the queue is all that
        // counts.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const auto address = socket_address(socket);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
        queued.push_back(fd);
    }
    EXPECT_FALSE(hand_off_at(socket, "/tmp/a.png"));

    // Accepted and read, but never answered nor closed: the reply time-out ends it.
    for (int fd : queued) ::close(fd);
    ASSERT_EQ(::listen(bound->get(), 128), 0);
    // Holds the server thread, and with it its open descriptor, until the client has given up. The
    // value must be set before silent_server.get(), or the two would wait for each other.
    std::promise<void> client_done;
    auto silent_server = std::async(std::launch::async, [&] {
        UniqueFd fd(::accept(bound->get(), nullptr, nullptr));
        test_support::read_to_close(fd.get());
        client_done.get_future().wait();
    });
    EXPECT_FALSE(hand_off_at(socket, "/tmp/a.png"));
    client_done.set_value();
    silent_server.get();
}

TEST(BindListener, ReplacesOnlyASocketNobodyAnswersOn) {
    test_support::TempDir dir;
    const fs::path socket = dir.path() / "open.sock";

    // A socket file whose listener has gone.
    {
        // Leaving the scope closes the descriptor but leaves the socket file on disk, which is the
        // stale state the next bind has to replace.
        auto old = bind_listener(socket);
        ASSERT_TRUE(old.has_value());
    }
    auto first = bind_listener(socket);
    ASSERT_TRUE(first.has_value()) << first.error().full();

    // A live one stays, and hand-offs still reach the instance listening there.
    auto probed = std::async(std::launch::async, [&] { serve_next(first->get()); });
    auto second = bind_listener(socket);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().full(), "another Kivo answers on " + socket.string());
    // bind_listener finds out whether somebody answers by connecting, and the serve_next above
    // uses up that probe. Otherwise the next serve_next would take the probe in place of the
    // hand-off.
    probed.get();
    auto served = std::async(std::launch::async, [&] { serve_next(first->get()); });
    EXPECT_TRUE(hand_off_at(socket, "/tmp/first.png"));
    served.get();
    EXPECT_EQ(take_all(), std::vector<fs::path>{"/tmp/first.png"});

    // Anything that is not a socket stays.
    const fs::path file = dir.path() / "file.sock";
    { std::FILE* f = std::fopen(file.c_str(), "w"); std::fputs("keep", f); std::fclose(f); }
    auto on_file = bind_listener(file);
    ASSERT_FALSE(on_file.has_value());
    EXPECT_EQ(on_file.error().full(), file.string() + " exists and is not a socket");
    // Still the 4 bytes of "keep": the file was neither removed nor truncated.
    EXPECT_EQ(fs::file_size(file), 4u);
}

}  // namespace
}  // namespace kivo::open_requests
