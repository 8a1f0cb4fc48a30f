/*
 * Shows GTK's native open dialogs for files or for a folder and turns the answer into filesystem
 * paths. Both pickers follow one path: make sure GTK has started, build the dialog, run it
 * modally, copy the choice out, release the dialog, then let GTK process what is still queued. A
 * failed GTK start comes back as an error, while a cancelled dialog is a success holding an empty
 * optional. The only state kept between calls is the remembered result of starting GTK.
 */
#include "platform/gui/file_dialog.hpp"

#include <gtk/gtk.h>

#include <cctype>

namespace platform::gui {
namespace {

// The static makes the start a single attempt: a failure is remembered and later calls do not
// retry it. gtk_init_check reports failure, where gtk_init would end the program.
bool gtk_ready() {
    static const bool ready = gtk_init_check(nullptr, nullptr);
    return ready;
}

// "mp3" becomes "*.[mM][pP]3" so that the filter ignores letter case.
std::string any_case_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        // The cctype functions are undefined for negative values, which a plain char holding a
        // non-ASCII byte can have.
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(u));
            pattern += static_cast<char>(std::toupper(u));
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// Lets GTK finish closing the dialog; without this it stays on screen.
void drain_events() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Runs the dialog modally; true when the user accepted. Escape and closing the window answer
// GTK_RESPONSE_DELETE_EVENT, so everything but ACCEPT counts as cancelling.
bool run(GtkFileChooserNative* dialog) {
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
    return response == GTK_RESPONSE_ACCEPT;
}

}  // namespace

std::expected<PickedFiles, common::TextError> pick_files(
    const std::string& title, const std::string& filter_name,
    const std::vector<std::string>& extensions) {
    if (!gtk_ready()) return std::unexpected(common::TextError(no_dialog_message));
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, TRUE);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, filter_name.c_str());
    for (const std::string& extension : extensions)
        gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the filter

    PickedFiles picked;
    if (run(dialog)) {
        std::vector<std::filesystem::path> paths;
        // The caller owns both the list and each string in it, so the loop frees the strings after
        // copying them and g_slist_free then releases the nodes.
        GSList* names = gtk_file_chooser_get_filenames(chooser);
        for (GSList* item = names; item != nullptr; item = item->next) {
            paths.emplace_back(static_cast<const char*>(item->data));
            g_free(item->data);
        }
        g_slist_free(names);
        // An accepted dialog that yields no local file names stays an empty optional, so a caller
        // that gets a list can count on at least one path.
        if (!paths.empty()) picked = std::move(paths);
    }
    g_object_unref(dialog);
    drain_events();
    return picked;
}

std::expected<PickedFolder, common::TextError> pick_folder(const std::string& title) {
    if (!gtk_ready()) return std::unexpected(common::TextError(no_dialog_message));
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Open", "_Cancel");
    PickedFolder picked;
    if (run(dialog)) {
        // The name is null when the chosen folder has no local path; the result then stays empty,
        // as after a cancel.
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            picked = std::filesystem::path(name);
            g_free(name);
        }
    }
    g_object_unref(dialog);
    drain_events();
    return picked;
}

}  // namespace platform::gui
