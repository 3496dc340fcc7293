#pragma once
// Lets this process write files of at most `bytes` while it lives, the way a
// full disk or a quota would stop a writer part-way; SIGXFSZ is ignored so
// that the write fails with EFBIG instead of killing the test.

#include <csignal>

#include <sys/resource.h>

namespace kivo::test_support {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        applied_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool applied() const { return applied_; }

private:
    rlimit old_{};
    bool applied_ = false;
};

}  // namespace kivo::test_support
