# The demo course opened on its phonetics page, and where that page puts what a test clicks and
# looks at. Sourced after common.bash, once e2e_begin has staged the course.

# Starts the program with the phonetics page in place of the introduction, finds its window and
# sets the page's layout. The demo puts a left column 220 wide and a splitter of 4 beside the main
# pane and a top pane 90 high above it; the page has a bar 28 high, whose buttons are 90 wide
# (Replay, Record, Stop, My voice, Marks, Statistics), its words 16,8 below the bar and 90 apart,
# the model picture (400 x 100 inside a border of 1) at 16,90, the learner's picture at 16,200 and
# the mark picture (400 x 14) at 17,304.
e2e_open_phonetics_page() {
  sed -i "s|onload=\"Go('Introduction')\"|onload=\"Cmd('#_text=Phonetics')\"|" "$course/Top/orv_top.htm"
  grep -q "Cmd('#_text=Phonetics')" "$course/Top/orv_top.htm" || e2e_fail "the demo's top page changed"
  e2e_start
  e2e_find_window "Rusqor demo course"
  main_left=$((win_x + 224)) main_top=$((win_y + 90))
  page_top=$((main_top + 28))
  bar_y=$((main_top + 14))
  record_x=$((main_left + 135)) marks_x=$((main_left + 405)) statistics_x=$((main_left + 495))
  word_x=$((main_left + 36)) word_y=$((page_top + 20))
  model_x=$((main_left + 17)) model_y=$((page_top + 91))
  user_x=$((main_left + 17)) user_y=$((page_top + 201))
  mark_x=$((main_left + 17)) mark_y=$((page_top + 304))
}
