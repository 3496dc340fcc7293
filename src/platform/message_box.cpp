/*
 * Asks a yes-or-no question in a GTK message dialog and reports the answer through a callback.
 * confirm() queues the work on the desktop thread, where question_dialog() builds the box and
 * gtk_dialog_run() waits in a nested main loop.
 */
#include "platform/message_box.hpp"

#include <gtk/gtk.h>

#include "platform/desktop.hpp"
#include "platform/question_dialog.hpp"

namespace kivo::platform {

namespace {

// GTK reads an underscore as a mnemonic mark: a label's own underscores are doubled.
std::string mnemonic(std::string_view label) {
    // The leading mark makes the first letter the mnemonic: "save_as" becomes "_save__as".
    std::string out = "_";
    for (const char c : label) {
        out += c;
        if (c == '_') out += c;
    }
    return out;
}

}  // namespace

GtkWidget* question_dialog(const Question& question) {
    // Texts go through "%s" so that a percent sign in them is not read as a format directive.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
                                               question.title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", question.description.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), mnemonic(question.accept).c_str(), GTK_RESPONSE_OK);
    gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    return dialog;
}

void confirm(Question question, QuestionAnswer answered) {
    if (!desktop().available()) return answered(false);
    desktop().run([question = std::move(question), answered = std::move(answered)] {
        GtkWidget* dialog = question_dialog(question);
        const gint answer = gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        // Closing the window yields another response code than OK, so it answers false.
        answered(answer == GTK_RESPONSE_OK);
    });
}

}  // namespace kivo::platform
