#include "main/crash_report.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <mutex>

#include <fmt/format.h>

#include "core/thread.hpp"
#include "core/unique_fd.hpp"
#include "core/version.hpp"
#include "platform/folders.hpp"

namespace kivo::startup {
namespace fs = std::filesystem;
namespace {

// One write() on an O_APPEND descriptor, so entries of threads failing together
// do not mix within a line. Only system calls a signal handler may make. The
// log is private; a link is not followed and a FIFO cannot hold a dying process.
void append_entry(const char* path, const char* entry, std::size_t size) {
    UniqueFd fd(::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if ((st.st_mode & 0777) != 0600 && st.st_uid == ::geteuid()) ::fchmod(fd.get(), 0600);
    [[maybe_unused]] ssize_t written = ::write(fd.get(), entry, size);
}

// ---- Fatal signals ----------------------------------------------------------
// The handler may allocate nothing and take no lock: the path is built at
// install time, the time is laid out by hand from the offset of the local zone
// then, and the text goes into a buffer on the (alternate) stack.

struct SignalName {
    int signal;
    const char* name;
};
constexpr SignalName kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"},
};

char signal_log_folder[4096];
char signal_log_path[4096];
long signal_utc_offset = 0;  // seconds east of UTC when the hook was installed

// A fixed buffer that text is appended to, cut at its end.
struct SignalText {
    char data[1024];
    std::size_t size = 0;

    void add(std::string_view s) {
        for (char c : s)
            if (size < sizeof data) data[size++] = c;
    }
    void add_number(unsigned long value, int min_digits = 1, int base = 10) {
        char digits[32];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0 || n < min_digits);
        while (n > 0 && size < sizeof data) data[size++] = digits[--n];
    }
};

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void civil_from_days(long days, long* year, unsigned* month, unsigned* day) {
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<long>(yoe) + era * 400 + (*month <= 2);
}

void add_local_time(SignalText& text) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    long seconds = now.tv_sec + signal_utc_offset;
    long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    long in_day = seconds - days * 86400;
    long year = 0;
    unsigned month = 0, day = 0;
    civil_from_days(days, &year, &month, &day);
    text.add_number(static_cast<unsigned long>(year), 4);
    text.add("-");
    text.add_number(month, 2);
    text.add("-");
    text.add_number(day, 2);
    text.add(" ");
    text.add_number(static_cast<unsigned long>(in_day / 3600), 2);
    text.add(":");
    text.add_number(static_cast<unsigned long>(in_day / 60 % 60), 2);
    text.add(":");
    text.add_number(static_cast<unsigned long>(in_day % 60), 2);
}

// mkdir -p with nothing but system calls; the last folder is Kivo's own, private.
void make_folders(const char* folder) {
    char path[sizeof signal_log_folder];
    std::size_t n = 0;
    for (; folder[n] && n + 1 < sizeof path; ++n) {
        if (folder[n] == '/' && n > 0) {
            path[n] = '\0';
            ::mkdir(path, 0777);
        }
        path[n] = folder[n];
    }
    path[n] = '\0';
    ::mkdir(path, 0700);
}

// "{local time} Kivo {version} on thread {name}: ", the start of every entry.
void add_entry_head(SignalText& text) {
    add_local_time(text);
    text.add(" Kivo ");
    text.add(kVersion);
    text.add(" on thread ");
    text.add(detail::thread_name_for_signal());
    text.add(": ");
}

void append_signal_entry(const SignalText& text) {
    if (!signal_log_path[0]) return;
    make_folders(signal_log_folder);
    append_entry(signal_log_path, text.data, text.size);
}

extern "C" void on_fatal_signal(int signal, siginfo_t* info, void*) {
    const int saved_errno = errno;
    const char* name = "signal";
    for (const auto& s : kFatalSignals)
        if (s.signal == signal) name = s.name;
    SignalText text;
    add_entry_head(text);
    text.add("panicked at <unknown>:0:0:\nfatal signal ");
    text.add(name);
    if (info && info->si_code > 0 && signal != SIGABRT) {  // raised by a fault, not sent
        text.add(" at address 0x");
        text.add_number(reinterpret_cast<unsigned long>(info->si_addr), 1, 16);
    }
    text.add("\n");
    append_signal_entry(text);
    // The default action ends the process as the signal would have.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    errno = saved_errno;
    ::raise(signal);
}

// A write past the file-size limit would otherwise kill the process silently,
// leaving half-written files. Handled, the signal returns and the write fails
// with EFBIG, which the writer reports like any other failed write. The log
// gets one entry per process: the log itself may be past the limit, and its
// own failed write raises the signal again.
std::atomic<bool> file_size_limit_logged{false};

extern "C" void on_file_size_limit(int) {
    if (file_size_limit_logged.exchange(true)) return;
    const int saved_errno = errno;
    SignalText text;
    add_entry_head(text);
    text.add("file size limit exceeded (SIGXFSZ); the write failed\n");
    append_signal_entry(text);
    errno = saved_errno;
}

void install_signal_handlers() {
    if (auto path = crash_log_path(); path && path->string().size() < sizeof signal_log_path) {
        std::strcpy(signal_log_path, path->c_str());
        std::strcpy(signal_log_folder, path->parent_path().c_str());
    }
    ::tzset();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local)) signal_utc_offset = local.tm_gmtoff;

    // A stack overflow leaves no stack for the handler: give the main thread a spare one.
    static std::array<char, 64 * 1024> spare_stack;
    stack_t stack{};
    stack.ss_sp = spare_stack.data();
    stack.ss_size = spare_stack.size();
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (const auto& s : kFatalSignals) ::sigaction(s.signal, &action, nullptr);

    struct sigaction limit {};
    limit.sa_handler = on_file_size_limit;
    limit.sa_flags = SA_RESTART;
    ::sigemptyset(&limit.sa_mask);
    ::sigaction(SIGXFSZ, &limit, nullptr);
}

}  // namespace

std::optional<fs::path> crash_log_path() {
    auto folder = platform::config_dir();
    if (!folder) return std::nullopt;
    return *folder / "crash.log";
}

std::string crash_entry(const std::tm& local_time, const FatalInfo& info) {
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local_time);
    std::string entry = fmt::format("{} Kivo {} on thread {}: panicked at {}:{}:{}", when, kVersion, info.thread,
                                    info.file, info.line, info.column);
    if (!info.message.empty()) entry += ":\n" + info.message;
    entry += "\n";
    return entry;
}

void write_crash_report(const FatalHook& previous, const FatalInfo& info) {
    try {
        if (auto path = crash_log_path()) {
            (void)platform::ensure_private_folder(path->parent_path());
            std::time_t now = std::time(nullptr);
            std::tm local{};
            ::localtime_r(&now, &local);
            const std::string entry = crash_entry(local, info);
            append_entry(path->c_str(), entry.data(), entry.size());
        }
    } catch (...) {
        // The report is a courtesy: the failure itself must still take its course.
    }
    if (previous) previous(info);
}

void install_crash_hook() {
    static std::once_flag once;
    std::call_once(once, [] {
        FatalHook previous = take_fatal_hook();
        set_fatal_hook([previous](const FatalInfo& info) { write_crash_report(previous, info); });
        install_signal_handlers();
    });
}

}  // namespace kivo::startup
