/*
 * Plays the receiving end of org.freedesktop.FileManager1: registration exports one object on the
 * session bus and then claims the well-known name, and from then on a ShowItems call replaces the
 * output file with the URIs it carried. Calls are answered from a main loop, so that loop must be
 * running before a caller can get its reply. The output path handed over at registration is the
 * state the two functions share.
 */
#include "fake_file_manager.hpp"

#include <gio/gio.h>

#include <fstream>
#include <string>

namespace kivo::test_support {

namespace {

constexpr const char* kInterface =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer data) {
    const auto* out = static_cast<const std::filesystem::path*>(data);
    if (std::string(method) != "ShowItems") {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "no");
        return;
    }
    GVariantIter* uris = nullptr;
    const gchar* startup_id = nullptr;
    // "as" allocates an iterator that has to be freed below, while "&s" only borrows the string
    // from the parameters.
    g_variant_get(parameters, "(as&s)", &uris, &startup_id);
    std::string text;
    const gchar* uri = nullptr;
    while (g_variant_iter_loop(uris, "&s", &uri)) text += std::string(uri) + "\n";
    g_variant_iter_free(uris);
    // Written aside and renamed, so whoever polls for the file never sees half a list.
    const std::filesystem::path tmp = out->string() + ".tmp";
    std::ofstream(tmp) << text;
    std::filesystem::rename(tmp, *out);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace

bool serve_fake_file_manager(const std::filesystem::path& out) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    auto* kept = new std::filesystem::path(out);  // lives as long as the test's child process
    // Exported before the name is requested: once a caller can find the name, the object already
    // answers.
    const guint id = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0],
                                                       &vtable, kept, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    // Stays 0 when the call fails, which then counts as not owning the name.
    guint32 result = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    }
    return id != 0 && result == 1;  // the primary owner
}

}  // namespace kivo::test_support
