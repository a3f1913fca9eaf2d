// GtkMessageBoxes: message and input boxes as GTK dialogs, each in a loop that a quit request ends.
#include "platform/gtk/gtkmessagebox.h"

#include <utility>
#include <vector>

#include "platform/files/exception.h"
#include "platform/files/textcodec.h"
#include "platform/gtk/gtkgui.h"

namespace platform::gtk {
namespace {

std::vector<std::pair<const char*, int>> ButtonsOf(MessageButtons buttons) {
  // GTK's own translations for the usual buttons; the rest in English.
  const char* ok = g_dgettext("gtk30", "_OK");
  const char* cancel = g_dgettext("gtk30", "_Cancel");
  const char* yes = g_dgettext("gtk30", "_Yes");
  const char* no = g_dgettext("gtk30", "_No");
  switch (buttons) {
    case MessageButtons::Ok: return {{ok, mrOk}};
    case MessageButtons::OkCancel: return {{ok, mrOk}, {cancel, mrCancel}};
    case MessageButtons::YesNo: return {{yes, mrYes}, {no, mrNo}};
    case MessageButtons::YesNoCancel: return {{yes, mrYes}, {no, mrNo}, {cancel, mrCancel}};
    case MessageButtons::RetryCancel: return {{"_Retry", mrRetry}, {cancel, mrCancel}};
    case MessageButtons::AbortRetryIgnore: return {{"_Abort", mrAbort}, {"_Retry", mrRetry}, {"_Ignore", mrIgnore}};
  }
  return {{ok, mrOk}};
}

GtkMessageType TypeOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information: return GTK_MESSAGE_INFO;
    case MessageIcon::Warning: return GTK_MESSAGE_WARNING;
    case MessageIcon::Error: return GTK_MESSAGE_ERROR;
    case MessageIcon::Question: return GTK_MESSAGE_QUESTION;
    case MessageIcon::None: break;
  }
  return GTK_MESSAGE_OTHER;
}

bool QuitRequested() {
  try {
    return Gui().QuitRequested();
  } catch (const Exception&) {
    return false;  // no backend: nothing can ask to quit
  }
}

// Runs the modal dialog until it is answered, or until the program is asked to quit: a quit
// request must end the program whatever box is open. GTK_RESPONSE_NONE when not answered.
int RunDialog(GtkDialog* dialog) {
  struct Answer {
    int response = GTK_RESPONSE_NONE;
    bool given = false;
  } answer;
  const gulong response_handler = g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint id, Answer* a) {
                                                     a->response = id;
                                                     a->given = true;
                                                   }),
                                                   &answer);
  // The window's close button and Escape answer without destroying the dialog.
  const gulong delete_handler =
      g_signal_connect(dialog, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, Answer* a) -> gboolean {
                         a->response = GTK_RESPONSE_DELETE_EVENT;
                         a->given = true;
                         return TRUE;
                       }),
                       &answer);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_widget_show(GTK_WIDGET(dialog));
  while (!answer.given && !QuitRequested()) g_main_context_iteration(nullptr, TRUE);
  g_signal_handler_disconnect(dialog, response_handler);
  g_signal_handler_disconnect(dialog, delete_handler);
  return answer.response;
}

// What a box closed without a choice answers: Cancel where there is one, else the last choice.
int ClosedAnswer(const std::vector<std::pair<const char*, int>>& choices) {
  for (const auto& choice : choices) {
    if (choice.second == mrCancel) return mrCancel;
  }
  return choices.back().second;
}

}  // namespace

int GtkMessageBoxes::Show(const std::string& text, const std::string& caption, MessageButtons buttons,
                          MessageIcon icon) {
  const auto choices = ButtonsOf(buttons);
  if (QuitRequested()) return ClosedAnswer(choices);
  GtkWidget* dialog = gtk_message_dialog_new(DialogParent(), GTK_DIALOG_MODAL, TypeOf(icon), GTK_BUTTONS_NONE, "%s",
                                             Cp1251ToUtf8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), Cp1251ToUtf8(caption).c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  for (const auto& [label, result] : choices) gtk_dialog_add_button(GTK_DIALOG(dialog), label, result);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), choices.front().second);
  const int response = RunDialog(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  for (const auto& choice : choices) {
    if (choice.second == response) return response;
  }
  // Closed by its window button, Escape or a quit request.
  return ClosedAnswer(choices);
}

bool GtkMessageBoxes::InputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                                 bool password) {
  if (QuitRequested()) return false;
  GtkWidget* dialog = gtk_dialog_new_with_buttons(Cp1251ToUtf8(caption).c_str(), DialogParent(), GTK_DIALOG_MODAL,
                                                  g_dgettext("gtk30", "_OK"), GTK_RESPONSE_OK,
                                                  g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL, nullptr);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(area), 8);
  gtk_box_set_spacing(GTK_BOX(area), 6);
  GtkWidget* label = gtk_label_new(Cp1251ToUtf8(prompt).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), Cp1251ToUtf8(value).c_str());
  gtk_entry_set_visibility(GTK_ENTRY(entry), !password);
  gtk_entry_set_invisible_char(GTK_ENTRY(entry), '*');
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_container_add(GTK_CONTAINER(area), label);
  gtk_container_add(GTK_CONTAINER(area), entry);
  gtk_widget_show_all(area);
  const bool accepted = RunDialog(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
  if (accepted) value = Utf8ToCp1251(gtk_entry_get_text(GTK_ENTRY(entry)));
  gtk_widget_destroy(dialog);
  return accepted;
}

}  // namespace platform::gtk
