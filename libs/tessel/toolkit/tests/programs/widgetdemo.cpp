// A panel with one of each widget on the application frame, driven from
// outside by the end-to-end test (clicks, a knob drag, typing, selecting
// and pasting through the display). F5 saves the next complete frame as
// "widgetdemo.tga"; when the window is closed the program writes what it
// received and the widgets' states to "widgetdemo.txt" in the working
// folder and ends with 0 when they are what the test sent, else with 3. At
// the start it writes the height of a list row to "widgetdemo.geo".
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qcanvas.h>
#include <tessel/qcheck.h>
#include <tessel/qedit.h>
#include <tessel/qevent.h>
#include <tessel/qfont.h>
#include <tessel/qgroup.h>
#include <tessel/qlabel.h>
#include <tessel/qlistbox.h>
#include <tessel/qos.h>
#include <tessel/qprogress.h>
#include <tessel/qprop.h>
#include <tessel/qradio.h>
#include <tessel/qscrollbar.h>
#include <tessel/qshell.h>
#include <tessel/qtitlebar.h>
#include <tessel/qwindowmanager.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {
constexpr int kF5 = 116;

struct Panel {
  QTitleBar* title;
  QButton* apply;
  QLabel* label;
  QCheck* shadow;
  QRadio* p89;
  QRadio* p96;
  QProp* load;
  QScrollBar* bar;
  QGroup* group;
  QProgress* progress;
  QEdit* name;
  QEdit* notes;
  QListBox* list;
};
Panel gP;
// Events that reached the program, by kind ("click apply", "change load").
std::map<std::string, int> gSeen;

const char* NameOf(const QWindow* w) {
  if (w == gP.apply) return "apply";
  if (w == gP.label) return "label";
  if (w == gP.shadow) return "shadow";
  if (w == gP.p89) return "p89";
  if (w == gP.p96) return "p96";
  if (w == gP.load) return "load";
  if (w == gP.bar) return "bar";
  if (w == gP.name) return "name";
  if (w == gP.list) return "list";
  return nullptr;
}

void Frame() {
  QSleep(10);
  app->GetShell()->Paint(nullptr);
  app->GetWindowManager()->PaintAll();
}

std::string Report() {
  std::string r;
  for (const auto& [k, n] : gSeen) r += k + "=" + std::to_string(n) + "\n";
  r += "shadow=" + std::to_string(gP.shadow->GetState()) + "\n";
  r += "radio=" + std::to_string(gP.p89->GetState()) + std::to_string(gP.p96->GetState()) + "\n";
  r += "load=" + std::to_string(gP.load->GetValue()) + "\n";
  r += "list=" + std::to_string(gP.list->GetSelection()) + "\n";
  r += std::string("name=") + gP.name->GetText() + "\n";
  std::string notes = gP.notes->GetText();
  for (char& c : notes)
    if (c == '\n') c = '|';
  r += "notes=" + notes + "\n";
  return r;
}

bool Expected() {
  return gSeen["click apply"] == 1 && gSeen["click shadow"] == 1 && gSeen["click p96"] == 1 &&
         gSeen["click load"] == 1 && gSeen["change load"] >= 1 && gSeen["click list"] == 1 &&
         gP.shadow->GetState() == 1 && gP.p96->GetState() == 1 && gP.p89->GetState() == 0 &&
         gP.load->GetValue() == 50 && gP.list->GetSelection() == 2 &&
         std::string(gP.name->GetText()) == "Tyre A" && std::string(gP.notes->GetText()) == "Tyre A\nx";
}

bool OnEvent(QEvent* e) {
  static const bool trace = std::getenv("WIDGETDEMO_TRACE") != nullptr;
  if (trace)
    std::fprintf(stderr, "event %d n=0x%x x=%d y=%d win=%p\n", e->type, e->n, e->x, e->y, (void*)e->win);
  switch (e->type) {
    case QEvent::CLICK:
    case QEvent::CHANGE:
      if (const char* n = NameOf(e->win))
        gSeen[std::string(e->type == QEvent::CLICK ? "click " : "change ") + n]++;
      return true;
    case QEvent::KEYPRESS:
      if (e->n == kF5) app->QueueScreenshot(app->GetShell(), "widgetdemo.tga");
      return false;
    case QEvent::CLOSE: {
      const std::string r = Report();
      QWriteFile("widgetdemo.txt", r.data(), int(r.size()));
      if (!Expected()) {
        std::fputs(r.c_str(), stderr);
        app->Exit(3);
      }
      return false;
    }
    default:
      return false;
  }
}

void OnExit() {
  delete gP.list;
  delete gP.notes;
  delete gP.name;
  delete gP.progress;
  delete gP.group;
  delete gP.bar;
  delete gP.load;
  delete gP.p96;
  delete gP.p89;
  delete gP.shadow;
  delete gP.label;
  delete gP.apply;
  delete gP.title;
}
}  // namespace

int main() {
  QApp* a = new QApp("widgetdemo", "Widget demo");
  a->SetWindowRect(QRect(0, 0, 640, 400));
  a->PrefNoBC();
  a->Create();
  QShell* s = a->GetShell();
  gP.title = new QTitleBar(s, "Tyre panel");
  gP.apply = new QButton(s, QRect(20, 40, 100, 30), "Apply");
  gP.label = new QLabel(s, QRect(140, 47, 0, 0), "Load (N)");
  gP.shadow = new QCheck(s, QRect(20, 90, 0, 0), "Shadow curves");
  gP.p89 = new QRadio(s, QRect(20, 120, 0, 0), "Pacejka 89", 1);
  gP.p96 = new QRadio(s, QRect(20, 145, 0, 0), "Pacejka 96", 1);
  gP.p89->SetState(1);
  gP.load = new QProp(s, QRect(300, 90, 200, 20), QProp::HORIZONTAL, QProp::SHOW_VALUE);
  gP.bar = new QScrollBar(s, QRect(300, 130, 200, 16), QScrollBar::HORIZONTAL);
  gP.group = new QGroup(s, QRect(280, 165, 240, 80), "Progress");
  gP.progress = new QProgress(s, QRect(300, 195, 200, 24), "half");
  gP.progress->SetProgress(1, 2);
  gP.name = new QEdit(s, QRect(20, 190, 200, 0), 40, nullptr, 0);
  gP.notes = new QEdit(s, QRect(20, 240, 220, 88), 400, nullptr,
                       QEdit::MULTILINE | QEdit::SCROLLS | QEdit::SCROLLBAR);
  gP.list = new QListBox(s, QRect(300, 270, 200, 100), 0);
  for (const char* t : {"front left", "front right", "rear left", "rear right"}) gP.list->AddItem(t);
  // The rows' height for the driver, which clicks list items by row.
  const std::string geo = "rowheight=" + std::to_string(a->GetFont() ? a->GetFont()->GetHeight() : 0) + "\n";
  QWriteFile("widgetdemo.geo", geo.data(), int(geo.size()));
  a->SetIdleProc(Frame);
  a->SetEventProc(OnEvent);
  a->SetExitProc(OnExit);
  a->Run();
}
