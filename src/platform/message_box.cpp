#include "platform/message_box.hpp"

#include <gtk/gtk.h>

#include "platform/desktop.hpp"

namespace kivo::platform {

bool confirm(const std::string& title, const std::string& description) {
    return desktop().call([&] {
        GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK_CANCEL,
                                                   "%s", title.c_str());
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", description.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        const gint answer = gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        return answer == GTK_RESPONSE_OK;
    });
}

}  // namespace kivo::platform
