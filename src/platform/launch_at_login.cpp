// Starting at login through the desktop's autostart folder.

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/atomic_file.hpp"
#include "core/log.hpp"
#include "platform/folders.hpp"
#include "platform/services.hpp"

namespace kivo::platform {

namespace fs = std::filesystem;

namespace {

// One argument of an Exec line: always quoted, with the characters that are
// special inside quotes escaped, and a literal "%" doubled.
std::string quote_exec_argument(std::string_view argument) {
    std::string out = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    out += '"';
    return out;
}

// A desktop entry's string value: backslashes and line breaks escaped.
std::string escape_string_value(std::string_view value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out;
}

void warn(std::string_view action, std::string_view cause) {
    log::target("kivo::platform")->warn("failed to {} launch at login: {}", action, cause);
}

}  // namespace

std::optional<fs::path> autostart_entry_path() {
    // config_dir() is the configuration base plus "Kivo".
    const auto config = config_dir();
    if (!config) return std::nullopt;
    return config->parent_path() / "autostart" / "kivo.desktop";
}

std::string autostart_entry(const fs::path& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kivo\n"
           "Exec=" + escape_string_value(quote_exec_argument(program.native())) + "\n"
           "Terminal=false\n";
}

void set_launch_at_login(bool enable) {
    const char* action = enable ? "enable" : "disable";
    const auto entry = autostart_entry_path();
    if (!entry) {
        warn(action, "no configuration folder (HOME is not set)");
        return;
    }
    if (!enable) {
        if (::unlink(entry->c_str()) != 0 && errno != ENOENT) warn(action, std::strerror(errno));
        return;
    }
    // The file the user runs: an AppImage's own path rather than the copy it
    // mounts, which is gone at the next login.
    const auto& program = program_file();
    if (!program) {
        warn(action, program.error().full());
        return;
    }
    std::error_code ec;
    fs::create_directories(entry->parent_path(), ec);
    if (ec) {
        warn(action, ec.message());
        return;
    }
    const std::string text = autostart_entry(*program);
    // An entry that already says this is left alone: rewriting it flushes
    // the disk twice, at every start.
    if (auto existing = read_file(*entry, text.size() + 1); existing && *existing == text) return;
    if (auto written = write_file_atomic(*entry, std::string_view(text)); !written)
        warn(action, written.error().full());
}

void set_power_throttling(bool allowed) {
    log::target("kivo::platform")->debug("power throttling {}: left to the system", allowed ? "allowed" : "off");
}

}  // namespace kivo::platform
