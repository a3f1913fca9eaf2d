// FormContent and the library's own window: a GTK window that lives in the host's main loop,
// made once and refreshed by every ShowForm.
#include "show_form.h"

#include <dlfcn.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string_view>

namespace valuation {

namespace {

constexpr char kTitle[] = "Valuation";

// Writes printf-style text into a 160-byte buffer. snprintf cuts longer output short and always
// terminates it, so the result holds at most 159 characters.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// Deleter that lets std::unique_ptr hand strings allocated by GLib back to g_free.
struct GFreer {
  void operator()(gchar* text) const { g_free(text); }
};

// Levels at or below kZeroLevelDb show as "digital silence". The frame reader gives an all-zero
// frame exactly that level, so these sounds are not reported as a very low number of dB.
std::string Level(double db) { return db <= kZeroLevelDb ? "digital silence" : Format("%.1f dB", db); }

// The floor and the speech level of a sound analysed by the last PrepareData.
std::string Levels(const Speech& speech) {
  // The noise floor is always shown. The loud-speech level appears only above the zero level, and
  // the pitch only when speech was found with a positive pitch. A sound without speech ends with
  // its reason, if it has one.
  std::string text = "noise floor " + Level(speech.noise_db);
  if (speech.loud_db > kZeroLevelDb) text += ", loud speech " + Level(speech.loud_db);
  if (speech.found && speech.pitch_hz > 0.0) text += Format(", pitch %.0f Hz", speech.pitch_hz);
  if (!speech.found) text += speech.why_not.empty() ? ", no speech" : ", no speech: " + speech.why_not;
  return text;
}

// For example, 120 and 480.4 give "120–480 ms", with an en dash between the two times.
std::string Stretch(double from_ms, double to_ms) { return Format("%.0f\u2013%.0f ms", from_ms, to_ms); }

// The marks -1 and -2 mean no mark and a pause. Any other value is printed as its number.
std::string MarkText(std::int32_t mark) {
  if (mark == -1) return "none";
  if (mark == -2) return "pause";
  return std::to_string(mark);
}

}  // namespace

// Valid UTF-8 is returned unchanged. Other text is read as Windows-1251. If that conversion fails,
// g_utf8_make_valid replaces the bad bytes, so the toolkit always gets valid UTF-8.
std::string DisplayText(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  std::unique_ptr<gchar, GFreer> converted(
      g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", "CP1251", nullptr, nullptr, nullptr));
  if (converted) return converted.get();
  std::unique_ptr<gchar, GFreer> repaired(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return repaired.get();
}

FormContent MakeFormContent(const Settings& settings, const Session& s) {
  FormContent content;
  // Each setting carries the "Filters.xml" path it is read from. FillGrid shows that path as a
  // dimmed third column.
  content.settings = {
      {"Analysis frame", Format("%.1f ms", settings.frame_ms), "frame/@ms"},
      {"Frame step", Format("%.1f ms", settings.hop_ms), "frame/@hop"},
      {"Pre-emphasis", Format("%.2f", settings.pre_emphasis), "frame/@preemphasis"},
      {"Envelope points", std::to_string(settings.envelope_points), "mel/@bands"},
      {"Envelope from", Format("%.0f Hz", settings.low_hz), "mel/@low"},
      {"Envelope to", Format("%.0f Hz", settings.high_hz), "mel/@high"},
      {"Envelope floor", Format("%.1f dB", settings.envelope_floor_db), "mel/@floor"},
      {"Cepstra compared", std::to_string(settings.cepstra), "cepstrum/@count"},
      {"Speech above the noise floor", Format("%.1f dB", settings.speech_above_noise_db), "speech/@above"},
      {"Depth compared", Format("%.1f dB", settings.depth_db), "speech/@depth"},
      {"Distance of mark 10", Format("%.2f", settings.distance_for_ten), "marks/@ten"},
      {"Distance of mark 0", Format("%.2f", settings.distance_for_zero), "marks/@zero"},
      {"Rate of a sound without one", Format("%d Hz", settings.default_rate), "rate/@default"},
  };
  auto& v = content.valuation;
  // "nothing valuated yet" appears only when there is neither a message nor any segment. Any other
  // unprepared session reads "not aligned".
  if (s.prepared)
    v.push_back({"Alignment", "the recording was aligned to the model", ""});
  else
    v.push_back({"Alignment", s.message.empty() && s.segments.empty() ? "nothing valuated yet" : "not aligned", ""});
  if (!s.message.empty()) v.push_back({"Report", DisplayText(s.message), ""});
  // Shift, warp, tract, clipping and spread appear only after an alignment succeeded.
  if (s.prepared) {
    v.push_back({"Shift", Format("%.1f ms", s.shift_ms), ""});
    v.push_back({"Warp of the spectra", Format("\u00d7%.2f", s.warp), ""});
    v.push_back({"Learner's vocal tract", Format("\u00d7%.2f of the model's", s.tract), ""});
    v.push_back({"Recording clipped",
                 s.restored > 0 ? Format("%lld samples restored", static_cast<long long>(s.restored)) : "no", ""});
    v.push_back({"Model's spread", Format("%.3f", s.spread), ""});
  }
  // Levels only of sounds that the last PrepareData measured, never an earlier recording's.
  if (s.measured) {
    v.push_back({"Model", Format("%d Hz, ", s.model_rate) + Levels(s.model_speech), ""});
    v.push_back({"Recording", Format("%d Hz, ", s.user_rate) + Levels(s.user_speech), ""});
  }
  // Rows are numbered from 1, in the order of the session's segments.
  for (std::size_t i = 0; i < s.segments.size(); ++i) {
    const SegmentResult& r = s.segments[i];
    FormContent::Row row;
    row.number = std::to_string(i + 1);
    // A segment whose name is a single space is a pause.
    row.name = r.name == " " ? "(pause)" : DisplayText(r.name);
    row.mark = MarkText(r.mark);
    row.model = Stretch(r.model_start_ms, r.model_end_ms);
    // A learner's stretch of 0 to 0 ms counts as not compared and leaves the cell blank.
    const bool compared = r.user_start_ms != 0.0 || r.user_end_ms != 0.0;
    row.user = compared ? Stretch(r.user_start_ms, r.user_end_ms) : "";
    // Only real marks (0 and up) show a distance. Pauses and unmarked segments leave it blank.
    row.distance = r.mark >= 0 ? Format("%.2f", r.distance) : "";
    row.note = DisplayText(r.note);
    content.segments.push_back(std::move(row));
  }
  return content;
}

namespace {

// The order sets both the list store's column types and the titles in SegmentTable. ColumnCount
// sizes both.
enum SegmentColumn {
  NumberColumn,
  NameColumn,
  MarkColumn,
  ModelColumn,
  UserColumn,
  DistanceColumn,
  NoteColumn,
  ColumnCount
};

// The one window and the parts a refresh fills again; null until made, and again should the
// host destroy it.
struct Window {
  GtkWidget* window = nullptr;
  GtkWidget* settings = nullptr;
  GtkWidget* valuation = nullptr;
  GtkListStore* segments = nullptr;
  GtkWidget* table = nullptr;
};
// State shared by MakeWindow, SegmentTable, FillSegments and ShowFormWindow. The destroy handler
// resets it to all nulls.
Window form;

// Asking GDK for its display in a host that never set it up would register GDK's types in the
// process for good, and this library may be unloaded again: GDK is asked only when its display
// manager already exists.
bool HostHasDisplay() {
  // g_type_from_name returns 0 for a type nobody registered, and asking does not register it.
  if (g_type_from_name("GdkDisplayManager") == 0) return false;
  return gdk_display_get_default() != nullptr;
}

// The window's signal handlers point into this library: once it exists the library must stay
// loaded, whatever the host's dlclose.
void PinLibrary() {
  Dl_info info{};
  // dladdr finds the file that holds this library's code. RTLD_NOLOAD opens only an already loaded
  // copy, and RTLD_NODELETE keeps it from ever being unloaded. If either call fails, nothing
  // changes.
  if (dladdr(reinterpret_cast<void*>(&ShowFormWindow), &info) != 0 && info.dli_fname != nullptr)
    (void)dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Left-aligned text. The "dim-label" style class greys out the source column.
GtkWidget* Label(const std::string& text, bool dim = false) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  if (dim) gtk_style_context_add_class(gtk_widget_get_style_context(label), "dim-label");
  return label;
}

GtkWidget* Section(const char* title, GtkWidget* child) {
  GtkWidget* frame = gtk_frame_new(title);
  gtk_container_set_border_width(GTK_CONTAINER(child), 6);
  gtk_container_add(GTK_CONTAINER(frame), child);
  return frame;
}

GtkWidget* NewGrid(const char* name) {
  GtkWidget* grid = gtk_grid_new();
  gtk_widget_set_name(grid, name);
  gtk_grid_set_row_spacing(GTK_GRID(grid), 2);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 16);
  return grid;
}

// The items top to bottom in `groups` side-by-side groups of name, value and source.
void FillGrid(GtkWidget* grid, const std::vector<FormContent::Item>& items, std::size_t groups) {
  // A refresh destroys every earlier label before attaching the new ones, so rows left over from a
  // longer list do not remain.
  GList* old = gtk_container_get_children(GTK_CONTAINER(grid));
  for (GList* child = old; child != nullptr; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(old);
  // Items fill each group top to bottom. For example, 13 settings in 2 groups give 7 rows: item 9
  // lands on row 2, column 3. With no items, rows is 0 and the loop never runs, so the modulo
  // never divides by zero.
  const std::size_t rows = (items.size() + groups - 1) / groups;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto row = static_cast<gint>(i % rows);
    const auto column = static_cast<gint>(i / rows * 3);
    GtkWidget* name = Label(items[i].name);
    // The margin separates the second and later groups from the one on their left.
    if (column > 0) gtk_widget_set_margin_start(name, 24);
    gtk_grid_attach(GTK_GRID(grid), name, column, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), Label(items[i].value), column + 1, row, 1, 1);
    if (!items[i].source.empty()) gtk_grid_attach(GTK_GRID(grid), Label(items[i].source, true), column + 2, row, 1, 1);
  }
  gtk_widget_show_all(grid);
}

GtkWidget* SegmentTable() {
  // Seven string columns, one per SegmentColumn. form.segments stays valid while the view keeps
  // its reference.
  form.segments = gtk_list_store_new(ColumnCount, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                     G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
  GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(form.segments));
  g_object_unref(form.segments);  // the view holds it
  gtk_widget_set_name(view, "segments");
  form.table = view;
  const char* titles[ColumnCount] = {"#", "Segment", "Mark", "Model", "Learner", "Distance", "Note"};
  for (int c = 0; c < ColumnCount; ++c) {
    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    // Numbers, marks and distances are right-aligned so their digits line up.
    if (c == NumberColumn || c == MarkColumn || c == DistanceColumn) g_object_set(cell, "xalign", 1.0, nullptr);
    // Each view column shows the "text" attribute of the store column with the same index.
    gtk_tree_view_append_column(GTK_TREE_VIEW(view),
                                gtk_tree_view_column_new_with_attributes(titles[c], cell, "text", c, nullptr));
  }
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scrolled), 160);
  gtk_widget_set_vexpand(scrolled, TRUE);
  return scrolled;
}

void FillSegments(const std::vector<FormContent::Row>& rows) {
  // Rows from an earlier valuation are cleared before the new ones are appended.
  gtk_list_store_clear(form.segments);
  for (const FormContent::Row& r : rows) {
    GtkTreeIter row;
    gtk_list_store_append(form.segments, &row);
    // The -1 ends gtk_list_store_set's list of column and value pairs.
    gtk_list_store_set(form.segments, &row, NumberColumn, r.number.c_str(), NameColumn, r.name.c_str(), MarkColumn,
                       r.mark.c_str(), ModelColumn, r.model.c_str(), UserColumn, r.user.c_str(), DistanceColumn,
                       r.distance.c_str(), NoteColumn, r.note.c_str(), -1);
  }
}

void MakeWindow() {
  form.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(form.window), kTitle);
  gtk_window_set_default_size(GTK_WINDOW(form.window), 860, 600);
  // Closing only hides it: the next ShowForm brings the same window back.
  g_signal_connect(form.window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  // After destruction the form is reset, so the next ShowFormWindow builds a new window instead of
  // using freed widgets. The unary + turns the captureless lambda into a plain function pointer
  // for G_CALLBACK.
  g_signal_connect(form.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { form = Window{}; }), nullptr);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(box), 10);
  form.settings = NewGrid("settings");
  form.valuation = NewGrid("valuation");
  gtk_box_pack_start(GTK_BOX(box), Section("Settings", form.settings), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), Section("Last valuation", form.valuation), FALSE, FALSE, 0);
  // Only the segments section grows with the window. The two grids keep their natural height.
  gtk_box_pack_start(GTK_BOX(box), Section("Segments", SegmentTable()), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(form.window), box);
  // Pinning follows the signal connections, since those handlers are what must outlive a host's
  // dlclose.
  PinLibrary();
}

}  // namespace

// The window is built once, then every call refills it. The settings fill two side-by-side groups,
// the valuation one, and then the segment table. Finally the window is shown and raised.
bool ShowFormWindow(const FormContent& content) {
  if (!HostHasDisplay()) return false;
  if (form.window == nullptr) MakeWindow();
  FillGrid(form.settings, content.settings, 2);
  FillGrid(form.valuation, content.valuation, 1);
  FillSegments(content.segments);
  gtk_widget_show_all(form.window);
  gtk_window_present(GTK_WINDOW(form.window));
  // Focus puts the table's cursor, and with it a selection, on the first row: none is chosen.
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(form.table)));
  return true;
}

}  // namespace valuation
