#include "platform/file_dialogs.hpp"

#include <gtk/gtk.h>

#include "platform/desktop.hpp"

namespace kivo::platform {

namespace {

void add_filter(GtkFileChooserNative* dialog, const FileFilter& filter) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& pattern : filter.patterns) gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), gtk_filter);  // takes the filter
}

std::optional<std::filesystem::path> run_dialog(GtkFileChooserNative* dialog) {
    std::optional<std::filesystem::path> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = std::filesystem::path(name);
            g_free(name);
        }
    }
    g_object_unref(dialog);
    return chosen;
}

std::optional<std::filesystem::path> run_open_dialog(const std::string& title, const FileFilter& filter) {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    add_filter(dialog, filter);
    return run_dialog(dialog);
}

std::optional<std::filesystem::path> run_save_dialog(const std::string& suggested_name, const FileFilter& filter) {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), suggested_name.c_str());
    add_filter(dialog, filter);
    return run_dialog(dialog);
}

}  // namespace

std::optional<std::filesystem::path> choose_file_to_save(std::string suggested_name, FileFilter filter) {
    return desktop().call([&]() -> std::optional<std::filesystem::path> {
        return run_save_dialog(suggested_name, filter);
    });
}

void choose_file_to_open(std::string title, FileFilter filter,
                         std::function<void(std::optional<std::filesystem::path>)> chosen) {
    desktop().run([title = std::move(title), filter = std::move(filter), chosen = std::move(chosen)] {
        chosen(run_open_dialog(title, filter));
    });
}

}  // namespace kivo::platform
