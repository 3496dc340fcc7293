/*
 * Shows the GTK choosers for opening a file, saving one and picking a folder, and hands the answer
 * to a callback. The public functions pack their arguments into a task for the desktop thread;
 * there the chooser is built, run until the user answers and released, and the callback gets the
 * path or none. Open and save dialogs share one remembered folder, read while a dialog is built
 * and updated when a file is accepted.
 */
#include "platform/file_dialogs.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "platform/desktop.hpp"

namespace kivo::platform {

namespace fs = std::filesystem;

fs::path DialogFolders::start(const fs::path& default_folder) const { return last_ ? *last_ : default_folder; }

void DialogFolders::chosen(const fs::path& file) {
    // A bare file name has no parent and leaves the remembered folder as it was; /data/shots/a.png
    // makes it /data/shots.
    if (file.has_parent_path()) last_ = file.parent_path();
}

namespace {

// Used on the desktop thread only, where every dialog runs.
DialogFolders& folders() {
    // Never deleted, so no destructor at exit can take it from a dialog still in use.
    static DialogFolders* shared = new DialogFolders();
    return *shared;
}

void add_filter(GtkFileChooserNative* dialog, const FileFilter& filter) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& pattern : filter.patterns) gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), gtk_filter);  // takes the filter
}

// The toolkit's own dialog behind a native one (none when the portal shows
// it): the file chooser window that `create` added to the toplevels.
template <typename Create>
GtkFileChooserNative* create_tracking_window(Create create, GtkWidget** window) {
    // The native dialog does not give out its window, so the toplevels are compared before and
    // after its creation.
    GList* before = gtk_window_list_toplevels();
    GtkFileChooserNative* dialog = create();
    GList* after = gtk_window_list_toplevels();
    *window = nullptr;
    for (GList* item = after; item; item = item->next) {
        if (!g_list_find(before, item->data) && GTK_IS_FILE_CHOOSER_DIALOG(item->data))
            *window = GTK_WIDGET(item->data);
    }
    // Frees the lists alone; the windows in them belong to GTK.
    g_list_free(before);
    g_list_free(after);
    return dialog;
}

// The parent is another connection's X window, which GTK knows only as a
// foreign window: the transient hint is set on the dialog's own X window.
void make_transient(GtkWidget* window, std::uint64_t parent) {
    if (!window || parent == 0) return;
    GdkDisplay* display = gtk_widget_get_display(window);
    if (!GDK_IS_X11_DISPLAY(display)) return;
    GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, Window(parent));
    if (!foreign) return;
    // Without this the widget has no X window yet to carry the hint.
    gtk_widget_realize(window);
    gdk_window_set_transient_for(gtk_widget_get_window(window), foreign);
    g_object_unref(foreign);
}

GtkFileChooserNative* new_dialog(const FileDialog& asked, GtkFileChooserAction action, const char* accept) {
    GtkWidget* window = nullptr;
    GtkFileChooserNative* dialog = create_tracking_window(
        [&] { return gtk_file_chooser_native_new(asked.title.c_str(), nullptr, action, accept, "_Cancel"); }, &window);
    make_transient(window, asked.parent_window);
    add_filter(dialog, asked.filter);
    const fs::path start = folders().start(asked.default_folder);
    // With no folder to offer, GTK picks the starting one.
    if (!start.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.c_str());
    return dialog;
}

// Takes over the dialog: its reference is dropped here whatever the answer, so callers must not
// use it afterwards.
std::optional<fs::path> run_dialog(GtkFileChooserNative* dialog) {
    std::optional<fs::path> chosen;
    // Runs a nested main loop until the user answers: tasks given to the desktop thread meanwhile
    // can still run, but those already taken in the same batch wait behind this one.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // Null when the choice has no local path; the caller then hears none, as for a cancel.
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = fs::path(name);
            g_free(name);
            folders().chosen(*chosen);
        }
    }
    g_object_unref(dialog);
    return chosen;
}

std::optional<fs::path> run_open_dialog(const FileDialog& asked) {
    return run_dialog(new_dialog(asked, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open"));
}

std::optional<fs::path> run_save_dialog(const FileDialog& asked, const std::string& suggested_name) {
    GtkFileChooserNative* dialog = new_dialog(asked, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), suggested_name.c_str());
    return run_dialog(dialog);
}

// The chosen folder is not remembered for the file dialogs: they start where
// files were chosen.
std::optional<fs::path> run_folder_dialog(const fs::path& start) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new("Choose the capture folder", nullptr,
                                                               GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Choose",
                                                               "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    if (!start.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.c_str());
    std::optional<fs::path> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = fs::path(name);
            g_free(name);
        }
    }
    g_object_unref(dialog);
    return chosen;
}

// A dialog on the desktop thread, or none at once without one.
void run_dialog_task(std::function<void()> task, const DialogAnswer& chosen) {
    // Asked first because run() would drop the task in silence and `chosen` would never be heard.
    // available() itself waits while GTK is still starting.
    if (!desktop().available()) return chosen(std::nullopt);
    desktop().run(std::move(task));
}

}  // namespace

void choose_folder(const fs::path& start, DialogAnswer chosen) {
    // `chosen` is copied into the task, not moved, because run_dialog_task() needs it too when
    // there is no desktop thread to ask.
    run_dialog_task([start, chosen] { chosen(run_folder_dialog(start)); }, chosen);
}

void choose_file_to_save(FileDialog dialog, std::string suggested_name, DialogAnswer chosen) {
    run_dialog_task([dialog = std::move(dialog), suggested_name = std::move(suggested_name),
                     chosen] { chosen(run_save_dialog(dialog, suggested_name)); },
                    chosen);
}

void choose_file_to_open(FileDialog dialog, DialogAnswer chosen) {
    desktop().run([dialog = std::move(dialog), chosen = std::move(chosen)] { chosen(run_open_dialog(dialog)); });
}

}  // namespace kivo::platform
