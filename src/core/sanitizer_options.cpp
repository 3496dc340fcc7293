// Defaults for the AddressSanitizer runtime of the checked builds (the
// variables ASAN_OPTIONS and LSAN_OPTIONS still override them).
//
// The runtime that comes with g++ 12 follows each thread's dynamic TLS blocks
// by watching __tls_get_addr, and guesses where a block begins: when the
// address it is handed lies 16 bytes past a page boundary, it takes the 16
// bytes before it for a header of glibc 2.19 holding the block's start and
// size. Today's glibc takes those blocks from malloc, so the guess reads the
// sanitizer's own chunk header instead, and the leak check at exit then
// scans a made-up range and dies ("Tracer caught signal 11"). The GL driver
// gives the UI thread such a block (the LLVM library's thread-local data, on
// its first shader), and where that block lands depends on everything
// allocated before it, so any change could make the check crash at random.
//
// Those blocks are ordinary heap blocks the dynamic loader keeps pointers
// to, so the leak check sees through them without the watch.

#if defined(__SANITIZE_ADDRESS__)
extern "C" {
// The runtime has a weak default of its own, which no link would replace by
// this file unasked: the link line names this marker instead.
extern const int kivo_sanitizer_options_linked;
const int kivo_sanitizer_options_linked = 1;

const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
}
#endif
