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

// Undoes escape_string_value and then quote_exec_argument, as far as they
// can be undone; what comes out is only trusted once the entry written for
// it matches the text it came from.
std::optional<std::string> unquote_exec_value(std::string_view value) {
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            c = value[++i];
            c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
        unescaped += c;
    }
    if (unescaped.size() < 2 || unescaped.front() != '"' || unescaped.back() != '"') return std::nullopt;
    const std::string_view quoted = std::string_view(unescaped).substr(1, unescaped.size() - 2);
    std::string argument;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        if ((quoted[i] == '\\' || quoted[i] == '%') && i + 1 < quoted.size()) ++i;
        argument += quoted[i];
    }
    return argument;
}

// The program an entry starts when its text is exactly what autostart_entry
// writes for it; none for any other text.
std::optional<fs::path> program_of_own_entry(std::string_view text) {
    constexpr std::string_view kExec = "\nExec=";
    const auto start = text.find(kExec);
    if (start == std::string_view::npos) return std::nullopt;
    const auto value_start = start + kExec.size();
    const auto end = text.find('\n', value_start);
    if (end == std::string_view::npos) return std::nullopt;
    const auto program = unquote_exec_value(text.substr(value_start, end - value_start));
    if (!program || autostart_entry(*program) != text) return std::nullopt;
    return fs::path(*program);
}

// An entry Kivo wrote: in its own words, starting this program or a "kivo".
bool written_by_kivo(std::string_view text) {
    const auto program = program_of_own_entry(text);
    if (!program) return false;
    if (program->filename() == "kivo") return true;
    const auto& running = program_file();
    return running && *program == *running;
}

// The user may keep an entry of their own under the same name (another
// program, options of their own): only one Kivo wrote is taken away.
void remove_own_entry(const fs::path& entry) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(entry, ec))) return;  // nothing to remove
    const auto text = read_file(entry, kRecordFileLimit);
    if (!text || !written_by_kivo(*text)) {
        const std::string why = text ? "Kivo did not write it" : text.error().full();
        log::target("kivo::platform")->info("launch at login is off; left {} in place: {}", entry.string(), why);
        return;
    }
    if (::unlink(entry.c_str()) != 0 && errno != ENOENT) warn("disable", std::strerror(errno));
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
        remove_own_entry(*entry);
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
