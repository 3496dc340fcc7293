/*
 * Finds the tray menu of a running process on its session bus and clicks items in it, by running
 * gdbus and picking its printed replies apart with regular expressions. The bus address comes from
 * the process's own environment, and the connection is the one the bus attributes to that pid;
 * both are kept for later calls. A failed call yields an empty string, which the search retries
 * and a click reports as false.
 */
#include "tray_menu.hpp"

#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

#include "test_support/process.hpp"

namespace kivo::e2e {

namespace {

constexpr const char* kMenuPath = "/org/ayatana/NotificationItem/kivo/Menu";

// One variable of a process's environment, read from /proc.
std::string environment_of(pid_t pid, const std::string& name) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string prefix = name + "=";
    for (std::size_t at = 0; at < all.size();) {
        // Entries are separated by NUL bytes; a last one without a NUL ends at the size instead.
        // In "A=1\0B=2\0" the first end is 3 and the next entry starts at 4.
        const std::size_t end = std::min(all.find('\0', at), all.size());
        const std::string entry = all.substr(at, end - at);
        if (entry.starts_with(prefix)) return entry.substr(prefix.size());
        at = end + 1;
    }
    return {};
}

// Collects the first capture group of each match, so a pattern passed here needs one.
std::vector<std::string> matches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.push_back((*it)[1]);
    return found;
}

}  // namespace

std::string TrayMenu::call(const std::string& destination, const std::string& path, const std::string& method,
                           const std::vector<std::string>& args) const {
    // Setting the address through env reaches the child alone and leaves the test's own
    // environment as it is.
    std::vector<std::string> argv = {"env",         "DBUS_SESSION_BUS_ADDRESS=" + bus_address_,
                                     "gdbus",       "call",
                                     "--session",   "--dest",
                                     destination,   "--object-path",
                                     path,          "--method",
                                     method,        "--"};  // arguments such as -1 are not options
    argv.insert(argv.end(), args.begin(), args.end());
    auto result = test_support::run_process(argv);
    return result.status == 0 ? result.out : std::string();
}

std::optional<TrayMenu> TrayMenu::find(pid_t pid) {
    TrayMenu menu;
    menu.bus_address_ = environment_of(pid, "DBUS_SESSION_BUS_ADDRESS");
    if (menu.bus_address_.empty()) return std::nullopt;
    const std::regex unique_name("'(:[0-9.]+)'");
    const std::regex process_id("uint32 ([0-9]+)");
    const bool found = test_support::wait_until([&] {
        const std::string names =
            menu.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames", {});
        for (const std::string& name : matches(names, unique_name)) {
            const std::string owner = menu.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus.GetConnectionUnixProcessID", {name});
            const auto ids = matches(owner, process_id);
            // A connection can vanish between the two calls, which leaves no id. A reply such as
            // "(uint32 4242,)" gives 4242 to compare with the pid.
            if (ids.empty() || ids.front() != std::to_string(pid)) continue;
            menu.owner_ = name;
            return !menu.layout().empty();
        }
        return false;
    });
    if (!found) return std::nullopt;
    return menu;
}

std::string TrayMenu::layout() const {
    return call(owner_, kMenuPath, "com.canonical.dbusmenu.GetLayout", {"0", "-1", "[]"});
}

bool TrayMenu::click(const std::string& label) const {
    // An item is "(id, {properties}, [children])"; its properties hold its label.
    const std::regex item("\\(([0-9]+), \\{[^{}]*'label': <'" + label + "'>");
    const auto ids = matches(layout(), item);
    if (ids.empty()) return false;
    const std::string reply =
        call(owner_, kMenuPath, "com.canonical.dbusmenu.Event", {ids.front(), "clicked", "<int32 0>", "0"});
    // gdbus prints "()" for a method that returns nothing, so its presence tells a delivered click
    // from a failed call.
    return reply.find("()") != std::string::npos;
}

}  // namespace kivo::e2e
