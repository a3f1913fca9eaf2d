// Shared script of the demo course's pages.
//
// A page speaks to the program by navigating to a page command ("#_text=Lesson 1"); the program
// holds the navigation and carries the command out. Commands are sent one at a time, a moment
// apart, so that a page may send several in a row.
var commandQueue = [];
var commandBusy = false;

function Cmd(command) {
  commandQueue.push(command);
  if (!commandBusy) NextCmd();
}

function NextCmd() {
  if (commandQueue.length == 0) {
    commandBusy = false;
    return;
  }
  commandBusy = true;
  window.location.href = commandQueue.shift();
  setTimeout(NextCmd, 60);
}

// Shows a lesson: its menu in the left pane and its first page in the main pane. The "next"
// links of the pages use it, so that the menu follows the lesson.
function Go(item) {
  Cmd('#_menu=' + item);
  Cmd('#_text=' + item);
}

// Functions the program calls in the pages.
function FormResize() {}
function FormResizeN() {}
function SetLang(lang) {}
function AutoClick() {}
function AutoNext() {}
function StopAutoPlay() {}
// The solving-time countdown of an exercise page.
function SetTimerText(seconds) {
  var shown = document.getElementById('timer');
  if (shown) shown.innerHTML = seconds;
}
function LockPage() {
  var inputs = document.getElementsByTagName('input');
  for (var i = 0; i < inputs.length; i++) inputs[i].readOnly = true;
}
function DoFindWord(word) {}
function ReloadMenu() { location.reload(); }
function ReloadNavig() { location.reload(); }
function ReloadText() { location.reload(); }
