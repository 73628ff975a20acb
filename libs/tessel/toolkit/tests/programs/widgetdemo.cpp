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
Panel g_p;
// Events that reached the program, by kind ("click apply", "change load").
std::map<std::string, int> g_seen;

const char* NameOf(const QWindow* w) {
  if (w == g_p.apply) return "apply";
  if (w == g_p.label) return "label";
  if (w == g_p.shadow) return "shadow";
  if (w == g_p.p89) return "p89";
  if (w == g_p.p96) return "p96";
  if (w == g_p.load) return "load";
  if (w == g_p.bar) return "bar";
  if (w == g_p.name) return "name";
  if (w == g_p.list) return "list";
  return nullptr;
}

void Frame() {
  QSleep(10);
  app->GetShell()->Paint(nullptr);
  app->GetWindowManager()->PaintAll();
}

std::string Report() {
  std::string r;
  for (const auto& [k, n] : g_seen) r += k + "=" + std::to_string(n) + "\n";
  r += "shadow=" + std::to_string(g_p.shadow->GetState()) + "\n";
  r += "radio=" + std::to_string(g_p.p89->GetState()) + std::to_string(g_p.p96->GetState()) + "\n";
  r += "load=" + std::to_string(g_p.load->GetValue()) + "\n";
  r += "list=" + std::to_string(g_p.list->GetSelection()) + "\n";
  r += std::string("name=") + g_p.name->GetText() + "\n";
  std::string notes = g_p.notes->GetText();
  for (char& c : notes)
    if (c == '\n') c = '|';
  r += "notes=" + notes + "\n";
  return r;
}

bool Expected() {
  return g_seen["click apply"] == 1 && g_seen["click shadow"] == 1 && g_seen["click p96"] == 1 &&
         g_seen["click load"] == 1 && g_seen["change load"] >= 1 && g_seen["click list"] == 1 &&
         g_p.shadow->GetState() == 1 && g_p.p96->GetState() == 1 && g_p.p89->GetState() == 0 &&
         g_p.load->GetValue() == 50 && g_p.list->GetSelection() == 2 &&
         std::string(g_p.name->GetText()) == "Tyre A" && std::string(g_p.notes->GetText()) == "Tyre A\nx";
}

bool OnEvent(QEvent* e) {
  static const bool trace = std::getenv("WIDGETDEMO_TRACE") != nullptr;
  if (trace)
    std::fprintf(stderr, "event %d n=0x%x x=%d y=%d win=%p\n", e->type, e->n, e->x, e->y, (void*)e->win);
  switch (e->type) {
    case QEvent::CLICK:
    case QEvent::CHANGE:
      if (const char* n = NameOf(e->win))
        g_seen[std::string(e->type == QEvent::CLICK ? "click " : "change ") + n]++;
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
  delete g_p.list;
  delete g_p.notes;
  delete g_p.name;
  delete g_p.progress;
  delete g_p.group;
  delete g_p.bar;
  delete g_p.load;
  delete g_p.p96;
  delete g_p.p89;
  delete g_p.shadow;
  delete g_p.label;
  delete g_p.apply;
  delete g_p.title;
}
}  // namespace

int main() {
  QApp* a = new QApp("widgetdemo", "Widget demo");
  a->SetWindowRect(QRect(0, 0, 640, 400));
  a->PrefNoBC();
  a->Create();
  QShell* s = a->GetShell();
  g_p.title = new QTitleBar(s, "Tyre panel");
  g_p.apply = new QButton(s, QRect(20, 40, 100, 30), "Apply");
  g_p.label = new QLabel(s, QRect(140, 47, 0, 0), "Load (N)");
  g_p.shadow = new QCheck(s, QRect(20, 90, 0, 0), "Shadow curves");
  g_p.p89 = new QRadio(s, QRect(20, 120, 0, 0), "Pacejka 89", 1);
  g_p.p96 = new QRadio(s, QRect(20, 145, 0, 0), "Pacejka 96", 1);
  g_p.p89->SetState(1);
  g_p.load = new QProp(s, QRect(300, 90, 200, 20), QProp::HORIZONTAL, QProp::SHOW_VALUE);
  g_p.bar = new QScrollBar(s, QRect(300, 130, 200, 16), QScrollBar::HORIZONTAL);
  g_p.group = new QGroup(s, QRect(280, 165, 240, 80), "Progress");
  g_p.progress = new QProgress(s, QRect(300, 195, 200, 24), "half");
  g_p.progress->SetProgress(1, 2);
  g_p.name = new QEdit(s, QRect(20, 190, 200, 0), 40, nullptr, 0);
  g_p.notes = new QEdit(s, QRect(20, 240, 220, 88), 400, nullptr,
                        QEdit::MULTILINE | QEdit::SCROLLS | QEdit::SCROLLBAR);
  g_p.list = new QListBox(s, QRect(300, 270, 200, 100), 0);
  for (const char* t : {"front left", "front right", "rear left", "rear right"}) g_p.list->AddItem(t);
  // The rows' height for the driver, which clicks list items by row.
  const std::string geo = "rowheight=" + std::to_string(a->GetFont() ? a->GetFont()->GetHeight() : 0) + "\n";
  QWriteFile("widgetdemo.geo", geo.data(), int(geo.size()));
  a->SetIdleProc(Frame);
  a->SetEventProc(OnEvent);
  a->SetExitProc(OnExit);
  a->Run();
}
