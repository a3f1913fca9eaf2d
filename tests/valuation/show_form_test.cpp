// The library's window: what it shows of the settings and of the last valuation, nothing at all
// in a host without a display, and one window that later calls refresh and bring back.
#include "show_form.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using valuation::FormContent;

// Returns the value of the first item with that name; "(absent)" lets a test assert that a field
// is not shown at all, as the Report of an aligned valuation is not.
std::string ValueOf(const std::vector<FormContent::Item>& items, const std::string& name) {
  for (const auto& item : items)
    if (item.name == name) return item.value;
  return "(absent)";
}

// The thirteen settings must come back in the file's order, each formatted by its kind:
// milliseconds and decibels with one decimal, the pre-emphasis and the mark distances with two,
// counts and hertz as whole numbers.
TEST(FormContent, EachSettingAsLoadedWithItsPlaceInTheFile) {
  const std::string file = (std::filesystem::temp_directory_path() / "show_form_filters.xml").string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before LoadSettings reads it.
  std::ofstream(file)
      << R"(<filters><frame ms="30" hop="12" preemphasis="0.9"/><mel bands="40" low="80" high="7600" floor="25"/>
<cepstrum count="16"/><speech above="9" depth="60"/><marks ten="0.3" zero="1.2"/><rate default="16000"/></filters>)";
  valuation::Settings settings;
  std::string error;
  ASSERT_TRUE(valuation::LoadSettings(file, settings, error)) << error;
  // The settings are already in memory, so the file can go before the checks run.
  std::filesystem::remove(file);

  const std::vector<FormContent::Item> expected = {
      {"Analysis frame", "30.0 ms", "frame/@ms"},
      {"Frame step", "12.0 ms", "frame/@hop"},
      {"Pre-emphasis", "0.90", "frame/@preemphasis"},
      {"Envelope points", "40", "mel/@bands"},
      {"Envelope from", "80 Hz", "mel/@low"},
      {"Envelope to", "7600 Hz", "mel/@high"},
      {"Envelope floor", "25.0 dB", "mel/@floor"},
      {"Cepstra compared", "16", "cepstrum/@count"},
      {"Speech above the noise floor", "9.0 dB", "speech/@above"},
      {"Depth compared", "60.0 dB", "speech/@depth"},
      {"Distance of mark 10", "0.30", "marks/@ten"},
      {"Distance of mark 0", "1.20", "marks/@zero"},
      {"Rate of a sound without one", "16000 Hz", "rate/@default"},
  };
  // An empty Session: the settings list is expected not to depend on any valuation.
  const FormContent content = valuation::MakeFormContent(settings, valuation::Session{});
  // Asserted rather than expected, so that the indexing below never runs past either vector.
  ASSERT_EQ(content.settings.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(content.settings[i].name, expected[i].name);
    EXPECT_EQ(content.settings[i].value, expected[i].value) << expected[i].name;
    EXPECT_EQ(content.settings[i].source, expected[i].source) << expected[i].name;
  }
}

// Builds one segment's result field by field; the comma expressions only pair each stretch's start
// and end on one line.
valuation::SegmentResult Segment(const char* name, int mark, double model_from, double model_to, double user_from,
                                 double user_to, double distance, const char* note) {
  valuation::SegmentResult r;
  r.name = name;
  r.mark = mark;
  r.model_start_ms = model_from, r.model_end_ms = model_to;
  r.user_start_ms = user_from, r.user_end_ms = user_to;
  r.distance = distance;
  r.note = note;
  return r;
}

TEST(FormContent, AnAlignedValuationWithEachKindOfSegment) {
  valuation::Session s;
  s.prepared = s.measured = true;
  s.shift_ms = 123.44;
  s.warp = 1.06;
  s.tract = 1.03;
  s.restored = 1234;
  s.spread = 2.5;
  s.model_rate = 22050, s.user_rate = 16000;
  s.model_speech.found = s.user_speech.found = true;
  // The model's noise floor at kZeroLevelDb is expected to read "digital silence" rather than a
  // number.
  s.model_speech.noise_db = valuation::kZeroLevelDb;
  s.model_speech.loud_db = 78.25;
  s.user_speech.noise_db = 31.0;
  s.user_speech.loud_db = 70.0;
  s.segments = {
      Segment("a", 7, 0, 120.4, 140, 270, 0.6234, "aligned"),
      Segment(" ", -2, 120.4, 200, 0, 0, 0, "pause"),
      Segment("\xEA\xEE\xF2", -1, 200, 350, 300, 420, 0, "no speech in the learner's stretch"),
      Segment("\xD0\xB4\xD0\xBE\xD0\xBC", 10, 350, 500, 430, 600, 0.2, "the learner's window"),
  };
  // Default settings: only the session's content is checked here.
  const FormContent content = valuation::MakeFormContent(valuation::Settings{}, s);

  EXPECT_EQ(ValueOf(content.valuation, "Alignment"), "the recording was aligned to the model");
  EXPECT_EQ(ValueOf(content.valuation, "Report"), "(absent)");
  // 123.44 ms is shown to one decimal as 123.4; the loud level 78.25 on the Model line is expected
  // as 78.2.
  EXPECT_EQ(ValueOf(content.valuation, "Shift"), "123.4 ms");
  EXPECT_EQ(ValueOf(content.valuation, "Warp of the spectra"), "\u00d71.06");
  EXPECT_EQ(ValueOf(content.valuation, "Learner's vocal tract"), "\u00d71.03 of the model's");
  EXPECT_EQ(ValueOf(content.valuation, "Recording clipped"), "1234 samples restored");
  EXPECT_EQ(ValueOf(content.valuation, "Model"), "22050 Hz, noise floor digital silence, loud speech 78.2 dB");
  EXPECT_EQ(ValueOf(content.valuation, "Recording"), "16000 Hz, noise floor 31.0 dB, loud speech 70.0 dB");

  // Number, name (a Windows-1251 name read as such), mark, model's and learner's stretches,
  // distance (only beside a mark), note.
  const std::vector<std::vector<std::string>> rows = {
      {"1", "a", "7", "0\u2013120 ms", "140\u2013270 ms", "0.62", "aligned"},
      {"2", "(pause)", "pause", "120\u2013200 ms", "", "", "pause"},
      {"3", "\u043a\u043e\u0442", "none", "200\u2013350 ms", "300\u2013420 ms", "",
       "no speech in the learner's stretch"},
      {"4", "\u0434\u043e\u043c", "10", "350\u2013500 ms", "430\u2013600 ms", "0.20", "the learner's window"},
  };
  // The rows check, in order: mark -2 with the name " " becomes "(pause)" and "pause", and its 0–0
  // learner's stretch is left blank; mark -1 becomes "none" with no distance; stretches are
  // rounded to whole milliseconds (120.4 to 120); distances get two decimals (0.6234 to 0.62).
  ASSERT_EQ(content.segments.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FormContent::Row& r = content.segments[i];
    // Compared as whole vectors, so a failure prints every column of the row.
    EXPECT_EQ((std::vector<std::string>{r.number, r.name, r.mark, r.model, r.user, r.distance, r.note}), rows[i]);
  }
}

// Without an alignment there is no shift to show; the levels are shown only when the last
// PrepareData measured them (it found no speech), never an earlier recording's after a failure,
// whatever the report says.
TEST(FormContent, WithoutAnAlignmentTheReportAndOnlyWhatWasMeasured) {
  // Neither prepared nor measured is set here, so no case has an alignment; the user_speech levels
  // stay filled in throughout, and only `measured` decides whether they are shown.
  valuation::Session s;
  s.model_rate = s.user_rate = 22050;
  s.user_speech.noise_db = 40.0;
  s.user_speech.loud_db = 44.0;
  s.user_speech.why_not = "a steady sound without speech";
  struct Case {
    std::string message;
    std::string alignment;
    bool levels;
  };
  // An empty message means nothing has run yet; any other message reads as "not aligned". Only the
  // second case has measured levels, although the third and fourth also report a failure.
  const Case cases[] = {
      {"", "nothing valuated yet", false},
      {"no speech in the recording (a steady sound without speech)", "not aligned", true},
      {"error: the recording holds 2000000000 samples", "not aligned", false},
      {"no speech in the recording (silence)", "not aligned", false},
  };
  for (const Case& c : cases) {
    // Labels any failure with the case's message.
    SCOPED_TRACE(c.message);
    s.message = c.message;
    // Set on every pass, since the same session is reused across cases.
    s.measured = c.levels;
    const FormContent content = valuation::MakeFormContent(valuation::Settings{}, s);
    EXPECT_EQ(ValueOf(content.valuation, "Alignment"), c.alignment);
    EXPECT_EQ(ValueOf(content.valuation, "Report"), c.message.empty() ? "(absent)" : c.message);
    EXPECT_EQ(ValueOf(content.valuation, "Shift"), "(absent)");
    // When measured, the reason for no speech follows the levels after ", no speech: ".
    EXPECT_EQ(ValueOf(content.valuation, "Recording"),
              c.levels ? "22050 Hz, noise floor 40.0 dB, loud speech 44.0 dB, no speech: a steady sound without speech"
                       : "(absent)");
  }
}

TEST(FormContent, NamesInEitherEncodingBecomeUtf8) {
  // Plain ASCII passes through unchanged; the same word in UTF-8 and in Windows-1251 bytes must
  // give the same UTF-8 text.
  EXPECT_EQ(valuation::DisplayText("Default"), "Default");
  EXPECT_EQ(valuation::DisplayText("\xD0\xBA\xD0\xBE\xD1\x82"), "\u043a\u043e\u0442");
  EXPECT_EQ(valuation::DisplayText("\xEA\xEE\xF2"), "\u043a\u043e\u0442");
  // 0x98 has no character in Windows-1251: what cannot be read is replaced, never passed on.
  const std::string odd = valuation::DisplayText("a\x98z");
  // The whole result must be valid UTF-8, with the readable characters on each side kept in place.
  EXPECT_TRUE(g_utf8_validate(odd.data(), static_cast<gssize>(odd.size()), nullptr));
  EXPECT_EQ(odd.front(), 'a');
  EXPECT_EQ(odd.back(), 'z');
}

// A host that never set GTK up (the program's tests, a tool): no window, no display opened, not
// even GDK's types left behind in the process. Run in a fresh process of its own, since another
// test here sets GTK up.
TEST(FormWindowDeathTest, NothingInAHostWithoutGtk) {
  // The "threadsafe" style runs the statement in a freshly started copy of the test binary, so no
  // earlier test's GTK set-up is inherited.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 only if no window was shown and GdkDisplayManager was never registered;
  // g_type_from_name gives 0 for an unregistered type.
  EXPECT_EXIT(
      {
        const bool shown = valuation::ShowFormWindow(FormContent{});
        std::exit(!shown && g_type_from_name("GdkDisplayManager") == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Every toplevel titled "Valuation"; only the list is freed, not the widgets in it.
std::vector<GtkWidget*> ValuationWindows() {
  std::vector<GtkWidget*> found;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w != nullptr; w = w->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
    if (title != nullptr && std::string(title) == "Valuation") found.push_back(GTK_WIDGET(w->data));
  }
  g_list_free(all);
  return found;
}

// Depth-first search by widget name, returning the first match; a widget that is not a container
// ends its branch.
GtkWidget* Named(GtkWidget* widget, const char* name) {
  if (std::string(gtk_widget_get_name(widget)) == name) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  // The loop stops at the first child subtree holding the name.
  for (GList* c = children; c != nullptr && found == nullptr; c = c->next) found = Named(GTK_WIDGET(c->data), name);
  g_list_free(children);
  return found;
}

// The segment table's rows, each as "name mark".
std::vector<std::string> TableRows(GtkWidget* window) {
  // A missing table yields a row that no expected list holds, so the comparison fails instead of
  // the model being read from null.
  GtkWidget* view = Named(window, "segments");
  if (view == nullptr) return {"(no table)"};
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  std::vector<std::string> rows;
  GtkTreeIter it;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &it); more; more = gtk_tree_model_iter_next(model, &it)) {
    gchar *name = nullptr, *mark = nullptr;
    // Columns 1 and 2 are taken as the name and the mark; the strings come back as copies, freed
    // below.
    gtk_tree_model_get(model, &it, 1, &name, 2, &mark, -1);
    rows.push_back(std::string(name) + " " + mark);
    g_free(name);
    g_free(mark);
  }
  return rows;
}

// Texts of the labels directly inside the named grid; other children are skipped, and a missing
// grid gives an empty list.
std::vector<std::string> GridTexts(GtkWidget* window, const char* name) {
  std::vector<std::string> texts;
  GtkWidget* grid = Named(window, name);
  if (grid == nullptr) return texts;
  GList* children = gtk_container_get_children(GTK_CONTAINER(grid));
  for (GList* c = children; c != nullptr; c = c->next)
    if (GTK_IS_LABEL(c->data)) texts.push_back(gtk_label_get_text(GTK_LABEL(c->data)));
  g_list_free(children);
  return texts;
}

bool Holds(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Needs a display (the tests of the desktop run under Xvfb, started with -noreset); skipped without one.
TEST(FormWindow, OneWindowShownWithoutWaitingRefreshedAndBroughtBack) {
  // gtk_init_check fails without a display, and the test is then skipped rather than failed.
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  // Windows left by anything earlier are recorded, so the new window is told apart as the one
  // missing from this list.
  const std::vector<GtkWidget*> before = ValuationWindows();

  FormContent first;
  first.settings = {{"Analysis frame", "25.0 ms", "frame/@ms"}};
  first.valuation = {{"Shift", "10.0 ms", ""}};
  first.segments = {{"1", "a", "7", "0\u2013100 ms", "5\u2013110 ms", "0.62", "aligned"}};
  // Returns with the window up: nothing waits for the user.
  ASSERT_TRUE(valuation::ShowFormWindow(first));
  std::vector<GtkWidget*> now = ValuationWindows();
  ASSERT_EQ(now.size(), before.size() + 1);
  GtkWidget* window = nullptr;
  for (GtkWidget* w : now)
    if (std::find(before.begin(), before.end(), w) == before.end()) window = w;
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(window));
  // A modal window would block the rest of the program's windows.
  EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(window)));
  EXPECT_EQ(TableRows(window), std::vector<std::string>{"a 7"});
  EXPECT_TRUE(Holds(GridTexts(window, "settings"), "25.0 ms"));
  EXPECT_TRUE(Holds(GridTexts(window, "settings"), "frame/@ms"));
  EXPECT_TRUE(Holds(GridTexts(window, "valuation"), "10.0 ms"));

  // A later valuation: the same window, only the new content.
  FormContent second = first;
  second.valuation = {{"Shift", "42.0 ms", ""}};
  second.segments = {{"1", "b", "none", "", "", "", "no speech"}, {"2", "c", "3", "", "", "1.10", "aligned"}};
  // A second call must reuse the window: the count stays one above `before`, and the old shift's
  // text is gone from the grid.
  ASSERT_TRUE(valuation::ShowFormWindow(second));
  EXPECT_EQ(ValuationWindows().size(), before.size() + 1);
  EXPECT_EQ(TableRows(window), (std::vector<std::string>{"b none", "c 3"}));
  EXPECT_TRUE(Holds(GridTexts(window, "valuation"), "42.0 ms"));
  EXPECT_FALSE(Holds(GridTexts(window, "valuation"), "10.0 ms"));

  // Closed by the user: hidden, and the next call brings the same window back.
  gtk_window_close(GTK_WINDOW(window));
  while (gtk_events_pending()) gtk_main_iteration();
  // Still counted among the toplevels: closing hid the window without destroying it.
  ASSERT_EQ(ValuationWindows().size(), before.size() + 1);
  EXPECT_FALSE(gtk_widget_get_visible(window));
  // The same widget pointer becomes visible again and shows the first content's rows.
  ASSERT_TRUE(valuation::ShowFormWindow(first));
  EXPECT_TRUE(gtk_widget_get_visible(window));
  EXPECT_EQ(TableRows(window), std::vector<std::string>{"a 7"});
}

}  // namespace
