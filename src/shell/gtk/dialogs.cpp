// Native open, save and message dialogs. Each answers through its response signal; nothing waits
// in a nested main loop. Those the page asked for are answered as dismissed when the page goes (its
// process ended): no one would act on the choice. Under the test switch, answers queued by a test
// script are used instead.
#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>

#include "shell/gtk/shell_state.h"

namespace vellora::shell {
namespace {

std::string string_or(const Json& object, const char* key, std::string fallback = "") {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool bool_or(const Json& object, const char* key, bool fallback = false) {
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The next scripted answer (one JSON value per line of the file named by
// VELLORA_AUTOMATION_ANSWERS), only under the test switch.
std::optional<Json> scripted_answer(const ShellState& shell) {
  if (!shell.automation) return std::nullopt;
  const char* path = std::getenv("VELLORA_AUTOMATION_ANSWERS");
  if (!path || !*path) return std::nullopt;
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string first, line;
  std::ostringstream rest;
  bool found = false;
  while (std::getline(in, line)) {
    if (!found && !line.empty()) {
      first = line;
      found = true;
    } else if (found) {
      rest << line << '\n';
    }
  }
  in.close();
  if (!found) return std::nullopt;
  std::ofstream(path, std::ios::trunc) << rest.str();
  auto parsed = parse_json(first);
  return parsed ? std::optional<Json>(parsed->value) : std::nullopt;
}

void add_filters(GtkFileChooser* chooser, const Json& options) {
  auto filters = options.find("filters");
  if (filters == options.end() || !filters->is_array()) return;
  for (const auto& filter : *filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, string_or(filter, "name").c_str());
    auto extensions = filter.find("extensions");
    if (extensions != filter.end() && extensions->is_array()) {
      for (const auto& extension : *extensions) {
        if (!extension.is_string()) continue;
        std::string text = extension.get<std::string>();
        if (text == "*") {
          gtk_file_filter_add_pattern(gtk_filter, "*");
          continue;
        }
        // Extensions match in any letter case.
        std::string pattern = "*.";
        for (unsigned char c : text) {
          if (std::isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(c));
            pattern += static_cast<char>(std::toupper(c));
            pattern += ']';
          } else {
            pattern += static_cast<char>(c);
          }
        }
        gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

void apply_default_path(GtkFileChooser* chooser, const std::string& path, bool saving) {
  if (path.empty()) return;
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  gchar* folder = g_path_get_dirname(path.c_str());
  gchar* name = g_path_get_basename(path.c_str());
  if (g_path_is_absolute(path.c_str()) && g_file_test(folder, G_FILE_TEST_IS_DIR))
    gtk_file_chooser_set_current_folder(chooser, folder);
  if (saving) gtk_file_chooser_set_current_name(chooser, name);
  g_free(folder);
  g_free(name);
}

void on_page_dialog_destroyed(GtkWidget* dialog, gpointer) { std::erase(shell_state().page_dialogs, dialog); }

// A dialog shown for the page: it is answered as dismissed when the page goes.
void keep_for_page(ShellState& shell, GtkWidget* dialog) {
  shell.page_dialogs.push_back(dialog);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_page_dialog_destroyed), nullptr);
}

struct ChooserCall {
  PluginReply reply;
  bool multiple = false;
};

void on_chooser_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<ChooserCall> call(static_cast<ChooserCall*>(data));
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    Json paths = Json::array();
    for (GSList* item = files; item; item = item->next) {
      paths.push_back(static_cast<char*>(item->data));
      g_free(item->data);
    }
    g_slist_free(files);
    if (call->multiple) answer = paths;
    else if (!paths.empty()) answer = paths.front();
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
  reply_value(call->reply, answer);
}

void show_chooser(ShellState& shell, const Json& args, const PluginReply& reply, bool saving) {
  if (auto scripted = scripted_answer(shell)) return reply_value(reply, *scripted);
  Json options = args.contains("options") && args["options"].is_object() ? args["options"] : Json::object();
  bool directory = !saving && bool_or(options, "directory");
  bool multiple = !saving && bool_or(options, "multiple");
  GtkFileChooserAction action = saving      ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = string_or(options, "title", saving ? "Save" : directory ? "Choose a folder" : "Open");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), GTK_WINDOW(shell.window), action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, saving ? "_Save" : "_Open",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, saving);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, options);
  apply_default_path(chooser, string_or(options, "defaultPath"), saving);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  auto* call = new ChooserCall{reply, multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), call);
  keep_for_page(shell, dialog);
  gtk_widget_show(dialog);
}

// --- message -----------------------------------------------------------------------------------

struct QuestionCall {
  std::function<void(const std::string&)> answer;
  std::vector<std::string> labels;  // by response id (0, 1, 2)
  std::string dismissed;            // the answer when the box is closed without a button
};

void on_question_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<QuestionCall> call(static_cast<QuestionCall*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  call->answer(response >= 0 && static_cast<size_t>(response) < call->labels.size()
                   ? call->labels[static_cast<size_t>(response)]
                   : call->dismissed);
}

// The buttons of a message box: "Ok", "OkCancel", "YesNo", "YesNoCancel", or {"OkCustom": ok},
// {"OkCancelCustom": [ok, cancel]}, {"YesNoCancelCustom": [yes, no, cancel]}. Labels given as
// okLabel / cancelLabel make an OK/Cancel pair with those labels.
std::vector<std::string> button_labels(const Json& args) {
  auto ok_label = args.find("okLabel");
  auto cancel_label = args.find("cancelLabel");
  if ((ok_label != args.end() && ok_label->is_string()) || (cancel_label != args.end() && cancel_label->is_string()))
    return {string_or(args, "okLabel", "Ok"), string_or(args, "cancelLabel", "Cancel")};
  auto buttons = args.find("buttons");
  if (buttons == args.end() || buttons->is_null()) return {"Ok"};
  if (buttons->is_string()) {
    const std::string kind = buttons->get<std::string>();
    if (kind == "OkCancel") return {"Ok", "Cancel"};
    if (kind == "YesNo") return {"Yes", "No"};
    if (kind == "YesNoCancel") return {"Yes", "No", "Cancel"};
    return {"Ok"};
  }
  if (buttons->is_object() && !buttons->empty()) {
    const Json& labels = buttons->begin().value();
    if (labels.is_string()) return {labels.get<std::string>()};
    if (labels.is_array()) {
      std::vector<std::string> out;
      for (const auto& label : labels)
        if (label.is_string()) out.push_back(label.get<std::string>());
      if (!out.empty()) return out;
    }
  }
  return {"Ok"};
}

// The button Enter presses: the one named, when it is one of the box's; the first otherwise.
size_t default_button(const Question& question) {
  for (size_t i = 0; i < question.labels.size(); ++i)
    if (question.labels[i] == question.default_label) return i;
  return 0;
}

GtkWidget* show_box(ShellState& shell, Question question, std::function<void(const std::string&)> answer) {
  if (question.labels.empty()) question.labels = {"Ok"};
  GtkMessageType type = question.kind == "warning" ? GTK_MESSAGE_WARNING
                        : question.kind == "error" ? GTK_MESSAGE_ERROR
                                                   : GTK_MESSAGE_INFO;
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(shell.window), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             question.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
  // Buttons appear in reading order; the box focuses its default one when it shows.
  for (size_t i = 0; i < question.labels.size(); ++i)
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.labels[i].c_str(), static_cast<int>(i));
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<int>(default_button(question)));
  std::string dismissed = question.labels.size() > 1 ? question.labels.back() : question.labels.front();
  auto* call = new QuestionCall{std::move(answer), std::move(question.labels), std::move(dismissed)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_question_response), call);
  gtk_widget_show(dialog);
  return dialog;
}

// Under the test switch: the key a script presses on a box once it shows, as a person would.
struct KeyPress {
  GtkWidget* dialog;  // a reference of its own, so a box closed meanwhile is noticed
  guint keyval;
};

gboolean press_key(gpointer data) {
  std::unique_ptr<KeyPress> press(static_cast<KeyPress*>(data));
  GdkWindow* window = gtk_widget_get_window(press->dialog);
  if (window && gtk_widget_get_mapped(press->dialog)) {
    GdkDisplay* display = gtk_widget_get_display(press->dialog);
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = press->keyval;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), press->keyval, &keys, &count) &&
        count > 0) {
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_object_unref(press->dialog);
  return G_SOURCE_REMOVE;
}

gboolean on_box_mapped(GtkWidget* dialog, GdkEvent*, gpointer data) {
  g_signal_handlers_disconnect_by_func(dialog, reinterpret_cast<gpointer>(on_box_mapped), data);
  g_idle_add(press_key, data);
  return FALSE;
}

void press_key_when_shown(GtkWidget* dialog, const std::string& key) {
  const guint keyval = gdk_keyval_from_name(key.c_str());
  if (keyval == GDK_KEY_VoidSymbol) return;
  auto* press = new KeyPress{GTK_WIDGET(g_object_ref(dialog)), keyval};
  if (gtk_widget_get_mapped(dialog)) g_idle_add(press_key, press);
  else g_signal_connect(dialog, "map-event", G_CALLBACK(on_box_mapped), press);
}

// Under the test switch, each question asked, as one JSON line of the file named by
// VELLORA_AUTOMATION_ASKED: its message, its buttons and the one Enter presses.
void record_question(const ShellState& shell, const Question& question) {
  if (!shell.automation) return;
  const char* path = std::getenv("VELLORA_AUTOMATION_ASKED");
  if (!path || !*path) return;
  const std::vector<std::string> labels = question.labels.empty() ? std::vector<std::string>{"Ok"} : question.labels;
  const Json record{{"message", question.message}, {"labels", labels}, {"default", labels[default_button(question)]}};
  std::ofstream(path, std::ios::app) << record.dump() << '\n';
}

void show_message(ShellState& shell, const Json& args, const PluginReply& reply) {
  Question question{string_or(args, "message"), string_or(args, "kind", "info"),
                    string_or(args, "title", shell.context.display_name), button_labels(args),
                    string_or(args, "defaultLabel")};
  GtkWidget* box = ask(shell, std::move(question), [reply](const std::string& label) { reply_value(reply, label); });
  if (box) keep_for_page(shell, box);
}

}  // namespace

GtkWidget* ask(ShellState& shell, Question question, std::function<void(const std::string&)> answer) {
  if (question.labels.empty()) question.labels = {"Ok"};
  record_question(shell, question);
  auto scripted = scripted_answer(shell);
  if (!scripted) return show_box(shell, std::move(question), std::move(answer));
  // A test may answer with a label, with true/false for the first/last button, or with
  // {"key": name}: the box shows and that key is pressed on it.
  if (scripted->is_object() && scripted->contains("key") && (*scripted)["key"].is_string()) {
    GtkWidget* box = show_box(shell, std::move(question), std::move(answer));
    press_key_when_shown(box, (*scripted)["key"].get<std::string>());
    return box;
  }
  if (scripted->is_boolean()) answer(scripted->get<bool>() ? question.labels.front() : question.labels.back());
  else if (scripted->is_string()) answer(scripted->get<std::string>());
  else answer(question.labels.back());
  return nullptr;
}

bool call_dialog(ShellState& shell, const std::string& command, const Json& args, const PluginReply& reply) {
  if (command == "open") show_chooser(shell, args, reply, false);
  else if (command == "save") show_chooser(shell, args, reply, true);
  else if (command == "message") show_message(shell, args, reply);
  else return false;
  return true;
}

void dismiss_page_dialogs(ShellState& shell) {
  // Each answer destroys its dialog, which leaves the list.
  const std::vector<GtkWidget*> shown = shell.page_dialogs;
  for (GtkWidget* dialog : shown) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
}

}  // namespace vellora::shell
