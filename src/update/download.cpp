/*
 * Downloads the installer into a fresh private folder and hands it over only once its length and
 * SHA-256 match the request. download_program does the work in order on the calling thread, and a
 * guard deletes the folder on each failure after its creation. DownloadJob runs it on a worker,
 * which sends every stage as a state over a channel for poll to pick up. The worker and the job
 * share just that channel and the cancel flag.
 */
#include "update/download.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "core/unique_fd.hpp"
#include "platform/folders.hpp"
#include "update/installed_copy.hpp"
#include "update/leftovers.hpp"
#include "update/sha256.hpp"

namespace kivo::update {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kDownloadTime{900};
// Headroom over the announced size, so a slightly longer file fails on its
// length with a clear text rather than mid-transfer.
constexpr std::uint64_t kSizeSlack = 1024;
constexpr std::chrono::milliseconds kProgressEvery{120};
constexpr std::size_t kHashChunk = 64 * 1024;

// Removes the download folder with everything in it unless kept.
class FolderGuard {
public:
    explicit FolderGuard(fs::path folder) : folder_(std::move(folder)) {}
    ~FolderGuard() {
        // An empty path marks a folder that was kept.
        if (folder_.empty()) return;
        // Taking an error code keeps remove_all from throwing out of a destructor.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    void keep() { folder_.clear(); }

private:
    fs::path folder_;
};

Result<fs::path> make_private_folder(const fs::path& parent) {
    // mkdtemp replaces the six X's in place, so the pattern must be a writable string and
    // afterwards holds the real folder name.
    std::string pattern = (parent / (std::string(platform::kDownloadFolderPrefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return fail(errno_error("creating the download folder", errno));
    return fs::path(pattern);
}

bool write_all(int fd, std::string_view bytes, std::string& why) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = errno_error("writing the download", errno).full();
            return false;
        }
        // write may take only part: if 10 of 16 bytes went out, the loop goes round with the other
        // 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

Result<std::string> hash_file(int fd) {
    // Writing left the offset at the end of the file. Without the rewind the first read would
    // return 0 and the digest would be that of no bytes.
    if (::lseek(fd, 0, SEEK_SET) < 0) return fail(errno_error("reading the download", errno));
    Sha256 digest;
    std::string buffer(kHashChunk, '\0');
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno_error("reading the download", errno));
        if (n == 0) return digest.hex();
        digest.add(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
}

// Sends progress no more often than every 120 ms, and always the first time.
class ProgressPace {
public:
    ProgressPace(const DownloadReport& report, std::uint64_t size)
        : report_(report), clock_(report.clock ? *report.clock : kivo::clock()), size_(size) {}
    void received(std::uint64_t bytes) {
        if (!report_.progress) return;
        const auto now = clock_.now();
        // last_ is empty before the first report, so that one goes out. After a report at 0 ms,
        // one at 100 ms is dropped and one at 130 ms is sent.
        if (last_ && now - *last_ < kProgressEvery) return;
        last_ = now;
        report_.progress(fraction(bytes));
    }
    void done() {
        if (report_.progress) report_.progress(1.0f);
    }

private:
    float fraction(std::uint64_t bytes) const {
        // The size slack lets more bytes arrive than announced, so 1010 of 1000 would give 1.01
        // without the cap.
        return std::min(static_cast<float>(bytes) / static_cast<float>(size_), 1.0f);
    }
    // Held by reference: the report must outlive this object.
    const DownloadReport& report_;
    const Clock& clock_;
    std::uint64_t size_;
    std::optional<Clock::Instant> last_;
};

}  // namespace

Result<Ready> download_program(const DownloadRequest& request, const DownloadReport& report) {
    auto name = program_file_name(request.url);
    if (!name) return fail(name.error());
    // Name and address are judged before anything is created, so a refusal leaves nothing on disk.
    if (auto address = check_address(request.url, AddressOf::Installer); !address) return fail(address.error());

    auto folder = make_private_folder(request.parent);
    if (!folder) return fail(folder.error());
    FolderGuard guard(*folder);
    // Until this process ends: the start-up after a kill removes a folder nobody holds.
    hold_download_folder(*folder);
    const fs::path file = *folder / *name;
    // Opened for reading too, since hash_file later reads through this same descriptor. O_EXCL and
    // O_NOFOLLOW make the open fail if the name already exists, even as a link.
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return fail(errno_error("creating the download", errno));

    ProgressPace pace(report, request.size);
    pace.received(0);
    std::uint64_t received = 0;
    const auto going_on = [&](std::string& why) {
        // Without a flag the download can't be stopped. Both sink callbacks ask here, and the
        // first does so before writing its piece.
        if (!report.cancelled || !report.cancelled->load()) return true;
        why = "the download was stopped";
        return false;
    };
    const BodySink sink{
        [&](std::string_view piece, std::string& why) {
            received += piece.size();
            return going_on(why) && write_all(fd.get(), piece, why);
        },
        [&](std::string& why) {
            pace.received(received);
            return going_on(why);
        },
    };
    // For a size of 1000 the limit is 2024 bytes, so a file of 1010 arrives whole and fails on the
    // length check below.
    const HttpLimits limits{kDownloadTime, request.size + kSizeSlack};
    if (auto got = http_get(request.url, AddressOf::Installer, limits, sink, request.http); !got)
        return fail("download failed: {}", got.error().full());

    struct stat written {};
    if (::fstat(fd.get(), &written) != 0) return fail(errno_error("reading the download", errno));
    const auto length = static_cast<std::uint64_t>(written.st_size);
    if (length != request.size) return fail("the download is {} bytes, not {}", length, request.size);
    // Skips the pacing, so the full bar is reported even within 120 ms of the last report.
    pace.done();
    if (report.verifying) report.verifying();

    auto digest = hash_file(fd.get());
    if (!digest) return fail(digest.error());
    if (!same_digest(*digest, request.sha256)) return fail("the download doesn't match the website's checksum");

    // Must stay after the last check: any return above this line deletes the folder. From here on
    // it belongs to whoever receives the Ready.
    guard.keep();
    return Ready{file, request.program, *folder, request.sha256};
}

DownloadJob::DownloadJob(DownloadRequest request, std::function<void()> repaint)
    : cancelled_(std::make_shared<std::atomic<bool>>(false)) {
    auto [sender, receiver] = channel<DownloadState>();
    messages_ = std::move(receiver);
    // The worker owns its request and a share of the cancel flag, so it uses nothing of the job
    // object itself.
    worker_ = spawn("update download", [sender = std::move(sender), request = std::move(request),
                                        repaint = std::move(repaint), cancelled = cancelled_] {
        const auto send = [&](DownloadState state) {
            sender.send(std::move(state));
            if (repaint) repaint();
        };
        const DownloadReport report{[&](float fraction) { send(Downloading{fraction}); },
                                    [&] { send(Verifying{}); }, cancelled.get()};
        auto ready = download_program(request, report);
        if (ready) send(std::move(*ready));
        else send(Failed{ready.error().full()});
    });
}

DownloadJob::~DownloadJob() {
    // Set before the join, which would otherwise wait for the whole transfer.
    cancelled_->store(true);
    if (worker_.joinable()) (void)worker_.join();
}

// Empties the queue and keeps the newest state, so progress steps between two polls are skipped.
// With nothing queued the previous state stands.
const DownloadState& DownloadJob::poll() {
    while (auto message = messages_.try_recv()) state_ = std::move(*message);
    return state_;
}

}  // namespace kivo::update
