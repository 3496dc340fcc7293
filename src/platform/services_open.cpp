// Opening files and addresses with the default application, and showing a
// file in the file manager. GIO starts the handler from its desktop entry's
// argument vector: no shell ever sees the path.

#include <gio/gio.h>

#include <memory>
#include <string>

#include "core/log.hpp"
#include "platform/desktop.hpp"
#include "platform/services.hpp"

namespace kivo::platform {

namespace fs = std::filesystem;

namespace {

// g_free accepts null, and unique_ptr skips its deleter for null anyway, so a GLib call that
// returned nothing needs no special case.
struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

// GError has a free function of its own because its message is a separate allocation; g_free on
// the struct alone would leak it.
struct ErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

std::shared_ptr<spdlog::logger> logger() { return log::target("kivo::platform"); }

// What a path or address is for GIO: a URI. A path is made absolute first.
std::optional<std::string> uri_for(std::string_view target) {
    const std::string text(target);
    // A leading slash settles it as a path. Other text counts as an address only if a scheme
    // parses: "mailto:x" comes back unchanged, while "pics/a.png" has none and goes on to be made
    // absolute against the current directory.
    if (!target.starts_with('/')) {
        if (GCharPtr scheme{g_uri_parse_scheme(text.c_str())}) return text;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(text), ec);
    if (ec) return std::nullopt;
    GCharPtr uri{g_filename_to_uri(absolute.c_str(), nullptr, nullptr)};
    if (!uri) return std::nullopt;
    return std::string(uri.get());
}

// Runs on the desktop thread. Empty on success, else the reason.
std::optional<std::string> launch_default(const std::string& uri) {
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) return std::nullopt;
    GErrorPtr error(raw);
    return std::string(error ? error->message : "unknown error");
}

// The ShowItems call is answered asynchronously; without a file manager the
// folder that holds the file is opened instead.
struct RevealRequest {
    fs::path file;
    OpenFailed failed;
};

// Callers log the cause before moving it in here; an empty callback means nobody asked to be told.
void report(const OpenFailed& failed, std::string cause) {
    if (failed) failed(std::move(cause));
}

void open_folder_instead(const RevealRequest& request) {
    // A bare "a.png" has no parent path, so the current directory stands in for its folder.
    const fs::path folder = request.file.parent_path().empty() ? fs::path(".") : request.file.parent_path();
    auto uri = uri_for(folder.native());
    auto failure = uri ? launch_default(*uri) : std::optional<std::string>("not a valid path");
    if (!failure) return;
    logger()->warn("failed to reveal {}: {}", request.file.native(), *failure);
    report(request.failed, std::move(*failure));
}

void on_show_items_reply(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the request that reveal_on_desktop released into the call, so it is freed on
    // either way out.
    std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    if (reply) {
        g_variant_unref(reply);
        return;
    }
    GErrorPtr error(raw);
    logger()->debug("no file manager to show {}: {}", request->file.native(), error ? error->message : "");
    open_folder_instead(*request);
}

void reveal_on_desktop(fs::path file, OpenFailed failed) {
    auto request = std::make_unique<RevealRequest>(RevealRequest{std::move(file), std::move(failed)});
    auto uri = uri_for(request->file.native());
    GError* raw = nullptr;
    // A path without a URI skips the bus and goes straight to the folder; the error then stays
    // null, which its holder accepts.
    GDBusConnection* bus = uri ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw) : nullptr;
    GErrorPtr error(raw);
    if (!bus) {
        open_folder_instead(*request);
        return;
    }
    const char* uris[] = {uri->c_str(), nullptr};
    // Ownership of the request passes to on_show_items_reply here. The "^as" format copies the
    // strings, so the local array and URI need not outlive this call.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_show_items_reply, request.release());
    // Drops only our own reference; the pending call holds the connection until its reply is
    // handled.
    g_object_unref(bus);
}

constexpr std::string_view kRefusedCharacters = " !\"%&<>^|";

// U+0000..U+001F and U+007F..U+009F; `url` is UTF-8, so U+0080..U+009F are
// the two bytes C2 80..C2 9F.
bool has_control_character(std::string_view url) {
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // A no-break space (C2 A0) passes and C2 85 is refused. The second byte needs no lower
        // bound, because valid UTF-8 never has one below 80 after C2.
        if (c == 0xC2 && i + 1 < url.size() && static_cast<unsigned char>(url[i + 1]) <= 0x9F) return true;
    }
    return false;
}

}  // namespace

void open_with_default_app(std::string_view target, OpenFailed failed) {
    // Borrows `failed` by reference, so it may be used only before the callback is moved into the
    // task below.
    const auto refuse = [&](std::string cause) {
        logger()->warn("failed to open {}: {}", target, cause);
        report(failed, std::move(cause));
    };
    auto uri = uri_for(target);
    if (!uri) return refuse("not a valid path or address");
    DesktopThread& d = desktop();
    if (!d.available()) return refuse("desktop services are unavailable");
    // The task owns copies of everything, since the caller's view may be gone by the time it runs.
    // A value from launch_default means failure.
    d.run([target = std::string(target), uri = std::move(*uri), failed = std::move(failed)] {
        if (auto failure = launch_default(uri)) {
            logger()->warn("failed to open {}: {}", target, *failure);
            report(failed, std::move(*failure));
        }
    });
}

bool url_is_acceptable(std::string_view url) {
    if (!url.starts_with("https://")) return false;
    // Must come before the control character check, which relies on well-formed UTF-8.
    if (!g_utf8_validate(url.data(), static_cast<gssize>(url.size()), nullptr)) return false;
    if (has_control_character(url)) return false;
    return url.find_first_of(kRefusedCharacters) == std::string_view::npos;
}

void open_url(std::string_view url) {
    if (!url_is_acceptable(url)) {
        logger()->warn("not opening unexpected URL {}", url);
        return;
    }
    open_with_default_app(url);
}

void show_in_folder(const fs::path& file, OpenFailed failed) {
    DesktopThread& d = desktop();
    if (!d.available()) {
        logger()->warn("failed to reveal {}: {}", file.native(), "desktop services are unavailable");
        report(failed, "desktop services are unavailable");
        return;
    }
    std::error_code ec;
    // Resolved on the caller's thread, so a later change of the current directory cannot redirect
    // a relative path. If that fails, the path is passed on as given.
    fs::path absolute = fs::absolute(file, ec);
    d.run([absolute = ec ? file : absolute, failed = std::move(failed)] { reveal_on_desktop(absolute, failed); });
}

}  // namespace kivo::platform
