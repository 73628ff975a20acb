// The viewer's reports and exports and its text-file viewer.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <engine/vehicle/vtiremodel.h>
#include <tessel/qapp.h>
#include <tessel/qedit.h>
#include <tessel/qeval.h>
#include <tessel/qfiledialog.h>
#include <tessel/qfont.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>
#include <tessel/qstringdialog.h>
#include <tessel/qtextdialog.h>

#include "tyreexport.h"
#include "tyregraph.h"
#include "viewer.h"

namespace {

constexpr const char* kReportFile = "reppac.txt";
// What the text viewer shows of a file at most.
constexpr int kShowMax = 65535;
// The three outputs are shown in one window shape.
constexpr int kShowLines = 28;
const QRect kShowRect(50, 50, 800, 515);
// Answers of the ASCII export's questions.
constexpr int kAnswerSize = 256;
// Room of a chosen file's path.
constexpr int kPathSize = 260;

// Writes the bytes; false when the file cannot be opened or written.
bool WriteAll(const char* file, const std::string& bytes) {
  FILE* f = QFOpen(file, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0) return false;
  return ok;
}

void Error(const char* text) {
  QMessageDlg("Error", text, 1, nullptr);
}

}  // namespace

int ShowTextFile(const char* fileName, int lines, const char* title, const char* prompt, const QRect* r) {
  std::string text;
  if (FILE* f = QFOpen(fileName, "rb")) {
    text.resize(kShowMax);
    text.resize(std::fread(text.data(), 1, kShowMax, f));
    QFClose(f);
  }
  // The viewer shows text up to its first zero byte.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  buffer.resize(kShowMax + 1, '\0');
  QRect rect;
  if (r) {
    rect = *r;
  } else {
    const int lineHeight = app->GetFont() ? app->GetFont()->GetHeight() : 16;
    rect = QRect(100, 150, 300, lineHeight * lines + 160);
  }
  QStringDialog* d = new QStringDialog(app->GetShell(), rect, title ? title : fileName, prompt ? prompt : "",
                                       buffer.data(), int(buffer.size()), lines);
  // A viewer: the field is read-only, in the fixed-width font.
  if (QEdit* edit = d->GetEdit()) {
    if (app->GetFixedFont()) edit->SetFont(app->GetFixedFont());
    edit->SetReadOnly();
  }
  d->Execute();
  delete d;
  return 1;
}

void Analyse(bool show) {
  if (!WriteAll(kReportFile, TyreExport::Report())) {
    Error("Can't open report file");
    return;
  }
  if (show) ShowTextFile(kReportFile, kShowLines, "Report", "Gripscope analysis", &kShowRect);
}

bool ExportASCII() {
  static const char kTitle[] = "Export ASCII (Fx/Fy)";
  const float s = 0.0f;
  char answer[kAnswerSize] = "134";
  int n;
  for (;;) {
    if (!QStringDlg(kTitle, "Enter the number of steps", answer, kAnswerSize, 1, nullptr)) return false;
    n = Eval(answer);
    // More steps than the table holds would only fill the disk.
    if (n >= 0 && n <= TyreExport::MAX_STEPS) break;
  }
  std::snprintf(answer, sizeof answer, "%.2f", 2.0);
  float m;
  for (;;) {
    if (!QStringDlg(kTitle, "Enter the maximum horizontal value", answer, kAnswerSize, 1, nullptr))
      return false;
    m = float(std::strtod(answer, nullptr));
    if (m > 0.0f && std::isfinite(m)) break;
  }
  char file[kPathSize] = "";
  if (!QFileDlg(kTitle, viewer.settings, "expasc", file)) return false;
  const std::string table = TyreExport::AsciiTable(viewer.graph[TyreGraph::KIND_FX]->GetTyre(),
                                                   viewer.graph[TyreGraph::KIND_FY]->GetTyre(), s, m, n);
  if (!WriteAll(file, table)) {
    Error("Can't open output file");
    return false;
  }
  ShowTextFile(file, kShowLines, "Report", "Gripscope ASCII output", &kShowRect);
  return true;
}

bool ExportCarIni() {
  VTireModel* t = viewer.graph[TyreGraph::KIND_FX]->GetTyre();
  // Checked before a file is chosen: a tyre without a car-file form must
  // not leave an emptied file behind.
  if (!TyreExport::HasCarIniBlock(t->model)) {
    std::string text =
        "Export for Car.Ini writes Pacejka89/96 and Magic Formula 5.2 tyres only;\nthis wheel's tyre is ";
    text += t->GetModelName();
    text += " (its coefficients come from its tyre property file).";
    Error(text.c_str());
    return false;
  }
  char file[kPathSize] = "";
  if (!QFileDlg("Export Car.Ini style", viewer.settings, "exppac", file)) return false;
  // The optimal slips of the curves as the sliders set them: sampled now,
  // not taken from whatever shadow curve was drawn last.
  TyreGraph* lon = viewer.graph[TyreGraph::KIND_FX];
  TyreGraph* lat = viewer.graph[TyreGraph::KIND_FY];
  lon->Sample();
  lat->Sample();
  std::string block;
  TyreExport::CarIniBlock(*t, lon->GetPeakX(), lat->GetPeakX(), &block);
  if (!WriteAll(file, block)) {
    Error("Can't open output file");
    return false;
  }
  ShowTextFile(file, kShowLines, "Report", "Gripscope Car.Ini-style output", &kShowRect);
  return true;
}
