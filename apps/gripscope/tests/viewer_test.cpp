// The viewer on the toolkit's headless frame: start-up on the last car,
// the sliders, the focus and coefficient choices, numeric entry, opening
// cars, the reports and exports through their dialogs (answered by the
// toolkit's non-interactive mode), the error dialogs and the keys that end
// the program.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <engine/vehicle/vtiremodel.h>
#include <gtest/gtest.h>
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qcheck.h>
#include <tessel/qdebug.h>
#include <tessel/qdialog.h>
#include <tessel/qedit.h>
#include <tessel/qevent.h>
#include <tessel/qinfo.h>
#include <tessel/qlabel.h>
#include <tessel/qprop.h>
#include <tessel/qradio.h>
#include <tessel/qshell.h>
#include <tessel/qstringdialog.h>
#include <tessel/qtitlebar.h>
#include <tessel/qwindowmanager.h>
#include <tessel/qwindowsetting.h>
#include <testkit/tempdir.h>

#include "support/viewerfixture.h"
#include "support/widgetfixture.h"
#include "tyreexport.h"
#include "tyregraph.h"
#include "viewer.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The dialogs' questions and the answers the test gives, in order.
struct Asked {
  int kind;
  std::string title, text, preset;
  bool readOnly;  // a string dialog whose field cannot be edited
};
struct Reply {
  int kind;
  std::string answer;
  int result;
  const char* alsoReport = nullptr;  // an error reported while the dialog is open
};
std::vector<Asked> g_asked;
std::deque<Reply> g_replies;

int AnswerProc(QDialogRequest* r) {
  const auto* d = dynamic_cast<QStringDialog*>(app->GetWindowManager()->GetModal());
  const bool readOnly = d && d->GetEdit() && d->GetEdit()->IsReadOnly();
  g_asked.push_back(
      Asked{r->kind, r->title ? r->title : "", r->text ? r->text : "", r->answer.cstr(), readOnly});
  if (g_replies.empty()) {
    // Unplanned questions: message OK, anything else cancelled.
    return r->kind == QDialogRequest::MESSAGE ? 1 : r->kind == QDialogRequest::FILE ? 1 : 0;
  }
  Reply p = g_replies.front();
  g_replies.pop_front();
  EXPECT_EQ(r->kind, p.kind) << r->title;
  r->answer = p.answer.c_str();
  if (p.alsoReport) qerr("%s", p.alsoReport);
  return p.result;
}

constexpr int kMessage = QDialogRequest::MESSAGE, kString = QDialogRequest::STRING,
              kFile = QDialogRequest::FILE;

class ViewerTest : public widgetfix::WidgetApp {
 protected:
  void SetUp() override {
    WidgetApp::SetUp();
    viewerfix::InstallSample();
    g_asked.clear();
    g_replies.clear();
    QDialog::SetAnswerProc(AnswerProc);
    hookBefore = qerr_sethook(nullptr);
    qerr_sethook(hookBefore);
    viewer.settings = OpenSettings();
    viewer.area = QViewSetting(*viewer.settings);
    viewer.titleBar = new QTitleBar(app->GetShell(), GRIPSCOPE_TITLE, app->GetFont());
    ::Setup();
    reports->Clear();
  }
  void TearDown() override {
    QDialog::SetAnswerProc(nullptr);
    qerr_sethook(hookBefore);
    viewerfix::DestroyViewer();
    WidgetApp::TearDown();
  }
  static void Widget(int type, QWindow* w, int n = 0) {
    QEvent e;
    e.type = type;
    e.win = w;
    e.n = n;
    EXPECT_TRUE(EventProc(&e));
  }
  static void Click(QWindow* w) { Widget(QEvent::CLICK, w); }
  static VTireModel* Tyre(int graph, int wheel = -1) {
    return wheel < 0 ? viewer.graph[graph]->GetTyre() : viewer.graph[graph]->GetTyre(wheel);
  }
  static std::vector<std::string> Labels() {
    std::vector<std::string> out;
    for (QRadio* r : viewer.coefficientChoice) out.push_back(r->GetText());
    return out;
  }
  testkit::TempDir dir{true};
  QReportHook hookBefore = nullptr;
};

TEST_F(ViewerTest, StartsOnTheLastCarWithTheDefaults) {
  EXPECT_EQ(std::string(viewer.carName.cstr()), "tyres");
  EXPECT_STREQ(viewer.titleBar->GetTitle(), "Vorta Gripscope (Pacejka96/MF5.2) v4.2 - tyres");
  EXPECT_EQ(viewer.loadSlider->GetValue(), 83);
  EXPECT_STREQ(viewer.loadSlider->GetLabel(), "Load 2500N");
  EXPECT_EQ(viewer.slipRatioSlider->GetValue(), 500);
  EXPECT_STREQ(viewer.slipAngleSlider->GetLabel(), "Slipangle 0.00");
  EXPECT_STREQ(viewer.camberSlider->GetLabel(), "Camber 0.00");
  for (int g = 0; g < 3; g++)
    for (int w = 0; w < 4; w++) {
      EXPECT_FLOAT_EQ(Tyre(g, w)->load, 2.5f);
      EXPECT_FLOAT_EQ(Tyre(g, w)->camber, 0.0f);
    }
  EXPECT_TRUE(viewer.zoom);
  EXPECT_EQ(viewer.zoomCheck->GetState(), 1);
  EXPECT_FLOAT_EQ(viewer.graph[0]->GetXMax(), 2.0f);
  EXPECT_FLOAT_EQ(viewer.graph[1]->GetXMin(), -20.0f);
  EXPECT_EQ(viewer.focus, 0);
  EXPECT_EQ(viewer.focusChoice[0]->GetState(), 1);
  EXPECT_EQ(viewer.shadowChoice[0]->GetState(), 1);
  EXPECT_TRUE(ShadowVariesLoad());
  // The longitudinal graph carries the coefficient information.
  EXPECT_TRUE(viewer.graph[0]->GetFlags() & TyreGraph::FLAG_FOCUSED);
  EXPECT_EQ(viewer.graph[1]->GetFlags(), 0);
  const std::vector<std::string> labels = Labels();
  EXPECT_EQ(labels[0], "b0");
  EXPECT_EQ(labels[12], "b12");
  EXPECT_EQ(labels[13], "---");
  EXPECT_EQ(labels[27], "---");
  EXPECT_STREQ(viewer.selected.name, "b0");
  // b0 = 1.55 of 0..2: position 775.
  EXPECT_EQ(viewer.coefficientSlider->GetValue(), 775);
  EXPECT_STREQ(viewer.coefficientSlider->GetLabel(), "1.5500");
  EXPECT_STREQ(viewer.wheelSlider->GetLabel(), "0/FL");
  EXPECT_EQ(viewer.graph[0]->GetTyre(), Tyre(0, 0));
  EXPECT_EQ(Tyre(0, 1)->model, VTireModel::MODEL_MF52);
  EXPECT_TRUE(g_asked.empty());
}

TEST_F(ViewerTest, SlidersSetTheOperatingPointOfEveryTyre) {
  Widget(QEvent::CHANGE, viewer.loadSlider, 1000);
  Widget(QEvent::CLICK, viewer.slipRatioSlider, 250);
  Widget(QEvent::CHANGE, viewer.slipAngleSlider, 0);
  Widget(QEvent::CHANGE, viewer.camberSlider, 1000);
  for (int g = 0; g < 3; g++)
    for (int w = 0; w < 4; w++) {
      EXPECT_FLOAT_EQ(Tyre(g, w)->load, 30.0f);
      EXPECT_FLOAT_EQ(Tyre(g, w)->slipRatio, -50.0f);
      EXPECT_FLOAT_EQ(Tyre(g, w)->slipAngle, -100.0f);
      EXPECT_FLOAT_EQ(Tyre(g, w)->camber, 10.0f);
    }
  EXPECT_EQ(viewer.loadSlider->GetValue(), 1000);
  EXPECT_STREQ(viewer.loadSlider->GetLabel(), "Load 30000N");
  EXPECT_STREQ(viewer.slipRatioSlider->GetLabel(), "Slipratio -0.50");
  EXPECT_STREQ(viewer.slipAngleSlider->GetLabel(), "Slipangle -100.00");
  EXPECT_STREQ(viewer.camberSlider->GetLabel(), "Camber 10.00");
  // Zoom off: the wide ranges; the vertical scale stays.
  viewer.zoomCheck->SetState(0);
  Click(viewer.zoomCheck);
  EXPECT_FLOAT_EQ(viewer.graph[0]->GetXMin(), -10.0f);
  EXPECT_FLOAT_EQ(viewer.graph[2]->GetXMax(), 180.0f);
  EXPECT_FLOAT_EQ(viewer.graph[2]->GetYScale(), 380.0f / 400.0f);
}

TEST_F(ViewerTest, FocusAndCoefficientChoices) {
  Click(viewer.focusChoice[2]);  // Fy
  EXPECT_EQ(viewer.focus, 2);
  EXPECT_EQ(Labels()[11], "a111");
  EXPECT_EQ(Labels()[14], "a13");
  EXPECT_EQ(Labels()[15], "---");
  EXPECT_TRUE(viewer.graph[0]->GetFlags() & TyreGraph::FLAG_FADED);
  EXPECT_TRUE(viewer.graph[1]->GetFlags() & TyreGraph::FLAG_FOCUSED);
  EXPECT_FALSE(viewer.graph[1]->GetFlags() & TyreGraph::FLAG_FADED);
  EXPECT_TRUE(viewer.graph[2]->GetFlags() & TyreGraph::FLAG_FADED);
  EXPECT_EQ(viewer.coefficientChoice[0]->GetState(), 1);
  EXPECT_STREQ(viewer.selected.name, "a0");
  // a0 can be moved like any other row.
  Widget(QEvent::CHANGE, viewer.coefficientSlider, 500);
  EXPECT_FLOAT_EQ(Tyre(1)->a0, 1.0f);
  // Focus Fx and the 20th choice: b12, the row becomes 12.
  Click(viewer.focusChoice[1]);
  Click(viewer.coefficientChoice[19]);
  EXPECT_STREQ(viewer.selected.name, "b12");
  EXPECT_EQ(viewer.row, 12);
  EXPECT_EQ(viewer.selected.slot, 27);
  EXPECT_STREQ(viewer.coefficientSlider->GetLabel(), "0.0000");
  // Back to no focus: nothing faded, the longitudinal graph informs.
  Click(viewer.focusChoice[0]);
  for (TyreGraph* g : viewer.graph) EXPECT_FALSE(g->GetFlags() & TyreGraph::FLAG_FADED);
  EXPECT_TRUE(viewer.graph[0]->GetFlags() & TyreGraph::FLAG_FOCUSED);
  EXPECT_EQ(viewer.row, 0);
}

TEST_F(ViewerTest, ACoefficientEditChangesTheSelectedWheelOfEveryGraph) {
  const float other = Tyre(0, 3)->GetCoefficient(15);
  Widget(QEvent::CHANGE, viewer.coefficientSlider, 1000);  // b0 = 2
  for (int g = 0; g < 3; g++) EXPECT_FLOAT_EQ(Tyre(g, 0)->b0, 2.0f);
  EXPECT_EQ(Tyre(0, 3)->GetCoefficient(15), other);
  EXPECT_STREQ(viewer.coefficientSlider->GetLabel(), "2.0000");
  // Revert: the file's value again; the operating point stays.
  Widget(QEvent::CHANGE, viewer.loadSlider, 100);
  g_replies.push_back(Reply{kMessage, "", 1});
  Click(viewer.command[Viewer::CMD_REVERT]);
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(g_asked[0].title, "Revert");
  EXPECT_EQ(g_asked[0].text, "Are you sure you want to revert to the last saved Pacejka set?");
  for (int g = 0; g < 3; g++) EXPECT_FLOAT_EQ(Tyre(g, 0)->b0, 1.55f);
  EXPECT_FLOAT_EQ(Tyre(1, 0)->load, 3.0f);
  EXPECT_EQ(viewer.coefficientSlider->GetValue(), 775);
  // Cancelled: nothing changes.
  Widget(QEvent::CHANGE, viewer.coefficientSlider, 0);
  g_replies.push_back(Reply{kMessage, "", 2});
  Click(viewer.command[Viewer::CMD_REVERT]);
  EXPECT_FLOAT_EQ(Tyre(0, 0)->b0, 0.0f);
  // "Save*" only warns.
  g_replies.push_back(Reply{kMessage, "", 1});
  Click(viewer.command[Viewer::CMD_SAVE]);
  EXPECT_EQ(g_asked.back().title, "Warning");
  EXPECT_EQ(g_asked.back().text, "Not yet implemented");
}

TEST_F(ViewerTest, WheelsOfOtherModelsOfferTheScalingFactors) {
  Click(viewer.coefficientChoice[4]);
  EXPECT_STREQ(viewer.selected.name, "b4");
  Widget(QEvent::CHANGE, viewer.wheelSlider, 1);  // Magic Formula 5.2
  EXPECT_STREQ(viewer.wheelSlider->GetLabel(), "1/FR");
  for (TyreGraph* g : viewer.graph) EXPECT_EQ(g->GetWheel(), 1);
  EXPECT_EQ(Labels()[4], "lKx");
  EXPECT_EQ(Labels()[27], "lgyr");
  // The row stays; it now names the wheel's own coefficient.
  EXPECT_EQ(viewer.row, 4);
  EXPECT_EQ(viewer.selected.slot, 50);
  Widget(QEvent::CHANGE, viewer.coefficientSlider, 250);
  EXPECT_FLOAT_EQ(Tyre(2, 1)->lkx, 0.5f);
  // Pacejka 2006 and Magic Formula 6.1 read the same factors.
  for (int w : {2, 3}) {
    Widget(QEvent::CHANGE, viewer.wheelSlider, w);
    EXPECT_EQ(Labels()[0], "lfz0");
    const float before = Tyre(0, w)->b4;
    Widget(QEvent::CHANGE, viewer.coefficientSlider, 600);
    EXPECT_FLOAT_EQ(Tyre(0, w)->lkx, 1.2f);
    EXPECT_EQ(Tyre(0, w)->b4, before);
  }
  Widget(QEvent::CHANGE, viewer.wheelSlider, 0);
  EXPECT_EQ(Labels()[4], "b4");
}

TEST_F(ViewerTest, EnterNumericallyAndOpenCar) {
  g_replies.push_back(Reply{kString, "0.25", 1});
  Click(viewer.enterButton);
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(g_asked[0].title, "Enter numerical");
  EXPECT_EQ(g_asked[0].text, "Enter the value");
  EXPECT_EQ(g_asked[0].preset, "1.550000");
  for (int g = 0; g < 3; g++) EXPECT_FLOAT_EQ(Tyre(g)->b0, 0.25f);
  EXPECT_EQ(viewer.coefficientSlider->GetValue(), 125);
  // Outside the slider's range: the value is kept, the slider at its end.
  g_replies.push_back(Reply{kString, "7.5", 1});
  Click(viewer.enterButton);
  EXPECT_FLOAT_EQ(Tyre(0)->b0, 7.5f);
  EXPECT_EQ(viewer.coefficientSlider->GetValue(), 1000);
  EXPECT_STREQ(viewer.coefficientSlider->GetLabel(), "7.5000");
  // No number gives 0; so do "nan" and "inf"; Cancel changes nothing.
  for (const char* text : {"abc", "nan", "-inf"}) {
    Tyre(0)->b0 = 1.0f;
    g_replies.push_back(Reply{kString, text, 1});
    Click(viewer.enterButton);
    EXPECT_EQ(Tyre(0)->b0, 0.0f) << text;
  }
  g_replies.push_back(Reply{kString, "1.9", 0});
  Click(viewer.enterButton);
  EXPECT_EQ(Tyre(0)->b0, 0.0f);

  // Open car: an unknown car still becomes the car; defaults again.
  Click(viewer.focusChoice[3]);
  Widget(QEvent::CHANGE, viewer.loadSlider, 500);
  g_replies.push_back(Reply{kString, "nosuchcar", 1});
  const size_t before = g_asked.size();
  Click(viewer.command[Viewer::CMD_OPEN]);
  ASSERT_EQ(g_asked.size(), before + 2);
  EXPECT_EQ(g_asked[before].title, "Select car");
  EXPECT_EQ(g_asked[before].preset, "tyres");
  // The user hears that there is no such car.
  EXPECT_EQ(g_asked.back().title, "Error");
  EXPECT_NE(g_asked.back().text.find("can't open './data/cars/nosuchcar/car.ini'"), std::string::npos)
      << g_asked.back().text;
  EXPECT_EQ(std::string(viewer.carName.cstr()), "nosuchcar");
  EXPECT_STREQ(viewer.titleBar->GetTitle(), "Vorta Gripscope (Pacejka96/MF5.2) v4.2 - nosuchcar");
  EXPECT_EQ(Tyre(0)->b0, 0.0f);
  EXPECT_EQ(Tyre(0, 1)->model, 0);
  EXPECT_EQ(viewer.focus, 0);
  EXPECT_EQ(Labels()[0], "b0");
  EXPECT_FLOAT_EQ(Tyre(2, 3)->load, 2.5f);
  // Back to the tyre sample; a cancelled dialog keeps the car.
  g_replies.push_back(Reply{kString, "tyres", 1});
  Click(viewer.command[Viewer::CMD_OPEN]);
  EXPECT_FLOAT_EQ(Tyre(0)->b0, 1.55f);
  g_replies.push_back(Reply{kString, "other", 0});
  Click(viewer.command[Viewer::CMD_OPEN]);
  EXPECT_EQ(std::string(viewer.carName.cstr()), "tyres");
}

// A car is a folder under data/cars: a typed name that is not a plain name
// is refused with the error dialog and the car stays; so is such a last car
// in the settings, which is emptied (and so written back empty at exit).
TEST_F(ViewerTest, CarNamesArePlainNames) {
  for (const char* bad : {"../sample", "/etc", "cars/sample", ".."}) {
    g_asked.clear();
    g_replies.push_back(Reply{kString, bad, 1});
    Click(viewer.command[Viewer::CMD_OPEN]);
    EXPECT_EQ(std::string(viewer.carName.cstr()), "tyres") << bad;
    ASSERT_EQ(g_asked.size(), 2u) << bad;
    EXPECT_EQ(g_asked[1].kind, kMessage);
    EXPECT_NE(g_asked[1].text.find("is not a plain car name"), std::string::npos) << g_asked[1].text;
  }
  EXPECT_FLOAT_EQ(Tyre(0)->b0, 1.55f);
  QInfo settings("", QInfo::QUIET);
  for (const char* bad : {"../../tmp/x", "a/b", "."}) {
    reports->Clear();
    settings.SetString("last.car", bad);
    EXPECT_STREQ(LastCarSetting(settings).cstr(), "") << bad;
    EXPECT_TRUE(reports->Reported("is not a plain car name; no car opened")) << bad;
  }
  for (const char* good : {"sample", "", "F1-2004_v.2"}) {
    settings.SetString("last.car", good);
    EXPECT_STREQ(LastCarSetting(settings).cstr(), good);
  }
  // A key that also holds a block, given twice: neither value gets through.
  QInfo odd("", QInfo::QUIET);
  const std::string text = "last\n{\n  car=../x\n  {\n  }\n  car=../y\n}\n";
  odd.ReadText(text.data(), text.size());
  EXPECT_STREQ(LastCarSetting(odd).cstr(), "");
}

TEST_F(ViewerTest, EscapeAndShiftQEndTheViewerQDoesNot) {
  frame->PreventExit();
  widgetfix::Chord('Q');
  Run();
  EXPECT_NE(viewer.settings, nullptr) << "Q ended the viewer";
  EXPECT_NE(viewer.command[0], nullptr);
  widgetfix::Chord(27);
  Run();
  EXPECT_EQ(viewer.settings, nullptr) << "Escape did not end the viewer";
  EXPECT_EQ(viewer.command[0], nullptr);
  EXPECT_EQ(viewer.enterButton, nullptr);
  // The exit stored the car (unchanged, so the file is as it was).
  EXPECT_EQ(Read("gripscope.ini"), Read(VT_SOURCE_DIR "/apps/gripscope/gripscope.ini"));

  viewer.settings = OpenSettings();
  frame->PreventExit();
  widgetfix::Chord('Q', QK_SHIFT);
  Run();
  EXPECT_EQ(viewer.settings, nullptr) << "Shift+Q did not end the viewer";
}

TEST_F(ViewerTest, TheLastCarIsStoredAtExit) {
  g_replies.push_back(Reply{kString, "nosuchcar", 1});
  Click(viewer.command[Viewer::CMD_OPEN]);
  ExitProc();
  QInfo stored("gripscope.ini");
  EXPECT_STREQ(stored.GetStringDirect("last.car"), "nosuchcar");
  EXPECT_EQ(stored.GetInt("view.width"), 720);
}

TEST_F(ViewerTest, ReportAndExportsThroughTheirDialogs) {
  // Analyse: the two lines, shown in the text viewer.
  Click(viewer.command[Viewer::CMD_ANALYSE]);
  EXPECT_EQ(Read("reppac.txt"), "Pacejka analysis\n\nNo analysis done yet.\n");
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(g_asked[0].kind, kString);
  EXPECT_EQ(g_asked[0].title, "Report");
  EXPECT_EQ(g_asked[0].text, "Gripscope analysis");
  EXPECT_EQ(g_asked[0].preset, "Pacejka analysis\n\nNo analysis done yet.\n");
  EXPECT_TRUE(g_asked[0].readOnly) << "the report's viewer can be edited";
  g_asked.clear();

  // ASCII: a negative count and a zero maximum are asked again.
  Widget(QEvent::CHANGE, viewer.slipRatioSlider, 600);
  const VTireModel lon = *Tyre(0), lat = *Tyre(1);
  for (const char* a : {"-1", "7"}) g_replies.push_back(Reply{kString, a, 1});
  for (const char* a : {"0", "1"}) g_replies.push_back(Reply{kString, a, 1});
  g_replies.push_back(Reply{kFile, dir.file("curves.txt"), 0});
  Click(viewer.command[Viewer::CMD_EXPORT_ASCII]);
  ASSERT_GE(g_asked.size(), 6u);
  EXPECT_EQ(g_asked[0].title, "Export ASCII (Fx/Fy)");
  EXPECT_EQ(g_asked[0].text, "Enter the number of steps");
  EXPECT_EQ(g_asked[0].preset, "134");
  EXPECT_EQ(g_asked[2].text, "Enter the maximum horizontal value");
  EXPECT_EQ(g_asked[2].preset, "2.00");
  EXPECT_EQ(g_asked[4].kind, kFile);
  EXPECT_EQ(g_asked[5].text, "Gripscope ASCII output");
  EXPECT_TRUE(g_asked[5].readOnly);
  // The questions themselves can be answered.
  EXPECT_FALSE(g_asked[0].readOnly);
  VTireModel lonCopy = lon, latCopy = lat;
  EXPECT_EQ(Read(dir.file("curves.txt")), TyreExport::AsciiTable(&lonCopy, &latCopy, 0.0f, 1.0f, 7));
  // The lateral graph's tyre has the slider's slip ratio back.
  EXPECT_FLOAT_EQ(Tyre(1)->slipRatio, 20.0f);
  // A cancelled question ends the command and writes nothing.
  g_replies.push_back(Reply{kString, "5", 0});
  EXPECT_FALSE(ExportASCII());
  // A step count past the table's limit and a maximum that is no finite
  // number are asked again.
  g_asked.clear();
  for (const char* a : {"200000", "3", "inf", "0.5"}) g_replies.push_back(Reply{kString, a, 1});
  g_replies.push_back(Reply{kFile, dir.file("few.txt"), 0});
  EXPECT_TRUE(ExportASCII());
  ASSERT_EQ(g_asked.size(), 6u);
  EXPECT_EQ(g_asked[1].text, "Enter the number of steps");
  EXPECT_EQ(g_asked[3].text, "Enter the maximum horizontal value");
  EXPECT_NE(Read(dir.file("few.txt")).find("// Values from SR=0.00 to 0.50, 3 steps, Fx normalized\n"),
            std::string::npos);

  // The car-file block, its optimal slips from the curves as set, not from
  // the last shadow curve.
  g_asked.clear();
  Click(viewer.focusChoice[1]);
  viewer.graph[0]->SetXRange(-2.0f, 2.0f);
  g_replies.push_back(Reply{kFile, dir.file("block.ini"), 0});
  Click(viewer.command[Viewer::CMD_EXPORT_CARINI]);
  viewer.graph[0]->Sample();
  viewer.graph[1]->Sample();
  std::string block;
  ASSERT_TRUE(
      TyreExport::CarIniBlock(*Tyre(0), viewer.graph[0]->GetPeakX(), viewer.graph[1]->GetPeakX(), &block));
  EXPECT_EQ(Read(dir.file("block.ini")), block);
  EXPECT_EQ(g_asked.back().text, "Gripscope Car.Ini-style output");

  // A Pacejka 2006 wheel has no block: refused before a file is chosen,
  // the file is not touched.
  std::ofstream(dir.file("keep.ini")) << "mine\n";
  g_asked.clear();
  Widget(QEvent::CHANGE, viewer.wheelSlider, 2);
  g_replies.push_back(Reply{kMessage, "", 1});
  EXPECT_FALSE(ExportCarIni());
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(g_asked[0].title, "Error");
  EXPECT_NE(g_asked[0].text.find("Pacejka2006"), std::string::npos) << g_asked[0].text;
  EXPECT_EQ(Read(dir.file("keep.ini")), "mine\n");

  // A file that cannot be written.
  Widget(QEvent::CHANGE, viewer.wheelSlider, 0);
  g_asked.clear();
  g_replies.push_back(Reply{kFile, dir.file("no/such/folder/x.ini"), 0});
  g_replies.push_back(Reply{kMessage, "", 1});
  EXPECT_FALSE(ExportCarIni());
  EXPECT_EQ(g_asked.back().title, "Error");
  EXPECT_EQ(g_asked.back().text, "Can't open output file");
}

TEST_F(ViewerTest, ErrorsShowOneDialogAtATime) {
  // Shown, and still logged.
  g_replies.push_back(Reply{kMessage, "", 1, "raised while the dialog is open"});
  qerr("Something:Failed(); first");
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(g_asked[0].title, "Error");
  EXPECT_EQ(g_asked[0].text, "** Error: Something:Failed(); first\n");
  EXPECT_TRUE(reports->Erred("Something:Failed(); first"));
  // The report from inside the dialog is logged, not shown.
  EXPECT_TRUE(reports->Erred("raised while the dialog is open"));
  // The same text again: logged only.
  qerr("Something:Failed(); first");
  EXPECT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(reports->Count("Something:Failed(); first"), 2);

  // A car whose tyre file is far too long: one dialog for all its errors.
  std::string tir = "[MODEL]\nFITTYP = 6\n[SCALING_COEFFICIENTS]\n";
  for (int i = 0; i < 1010; i++) tir += "LX" + std::to_string(i) + " = 1\n";
  std::filesystem::create_directories("data/cars/long");
  std::ofstream("data/cars/long/long.tir") << tir;
  std::ofstream("data/cars/long/car.ini") << "wheel0\n{\n  pacejka\n  {\n    import_file=long.tir\n  }\n}\n";
  g_asked.clear();
  g_replies.push_back(Reply{kString, "long", 1});
  Click(viewer.command[Viewer::CMD_OPEN]);
  int errorDialogs = 0;
  for (const Asked& a : g_asked)
    if (a.title == "Error") errorDialogs++;
  EXPECT_EQ(errorDialogs, 1);
  EXPECT_NE(g_asked.back().text.find("more (see QLOG.txt)"), std::string::npos) << g_asked.back().text;
}

TEST_F(ViewerTest, ADamagedCarIsNamedInADialogEachTimeItIsOpened) {
  std::filesystem::create_directories("data/cars/damaged");
  std::ofstream("data/cars/damaged/car.ini")
      << "wheel0\n{\n  pacejka\n  {\n    model=banana\n    b0=abc\n  }\n}\n"
         "wheel1\n{\n  pacejka\n  {\n    import_file=cut.tir\n  }\n}\n";
  std::ofstream("data/cars/damaged/cut.tir") << "[MODEL]\nFITTYP = 6\n[VERTICAL]\nFNOMIN = 4000\n[SCALING_CO";
  for (int open = 0; open < 2; open++) {
    SCOPED_TRACE(open);
    g_asked.clear();
    g_replies.push_back(Reply{kString, "damaged", 1});
    Click(viewer.command[Viewer::CMD_OPEN]);
    ASSERT_EQ(g_asked.size(), 2u);
    EXPECT_EQ(g_asked[1].title, "Error");
    const std::string& text = g_asked[1].text;
    for (const char* part :
         {"Warning: VTireModel:Load(); data/cars/damaged/car.ini: wheel0.pacejka.model='banana' is not a "
          "number",
          "data/cars/damaged/car.ini: wheel0.pacejka.b0='abc' is not a number",
          "data/cars/damaged/cut.tir: no [LONGITUDINAL_COEFFICIENTS] section (is the file cut short?)"})
      EXPECT_NE(text.find(part), std::string::npos) << part << "\n in \n" << text;
  }
  // Still logged as warnings.
  EXPECT_EQ(reports->Count("wheel0.pacejka.b0='abc'"), 2) << reports->All();
}

TEST_F(ViewerTest, ACarIsReadAndCheckedOnceForTheThreeGraphs) {
  // A tyre whose lateral force rises with camber: the tyre model warns.
  std::filesystem::create_directories("data/cars/signs");
  std::ofstream("data/cars/signs/car.ini") << "wheel0\n{\n  pacejka\n  {\n    a0=1.65\n    a2=1250\n    "
                                              "a3=3036\n    a4=12.8\n    a111=10\n  }\n}\n";
  g_replies.push_back(Reply{kString, "signs", 1});
  Click(viewer.command[Viewer::CMD_OPEN]);
  EXPECT_EQ(reports->Count("lateral force (Fy) goes UP"), 1) << reports->All();
  for (int g = 0; g < 3; g++) EXPECT_FLOAT_EQ(Tyre(g, 0)->a111, 10.0f);
}

// Which settings file the viewer reads, without a frame.
TEST(ViewerSettings, WorkingFolderThenTheInstallationThenNone) {
  testkit::TempDir work(true), install;
  const char* old = std::getenv("VORTA");
  const std::string saved = old ? old : "";
  ::unsetenv("VORTA");
  {
    std::unique_ptr<QInfo> s(OpenSettings());
    EXPECT_FALSE(s->FileExists());
    EXPECT_STREQ(s->GetFileName(), "gripscope.ini");
    EXPECT_EQ(s->GetInt("resolution.width", 640), 640);
    EXPECT_EQ(s->GetInt("view.width", 512), 512);
  }
  EXPECT_FALSE(std::filesystem::exists("gripscope.ini"));
  std::filesystem::create_directories(install.path() / "bin");
  std::ofstream(install.file("bin/gripscope.ini")) << "view\n{\n  width=600\n}\n";
  ::setenv("VORTA", install.path().c_str(), 1);
  {
    std::unique_ptr<QInfo> s(OpenSettings());
    EXPECT_EQ(s->GetInt("view.width", 512), 600);
  }
  std::ofstream("gripscope.ini") << "view\n{\n  width=700\n}\n";
  {
    std::unique_ptr<QInfo> s(OpenSettings());
    EXPECT_EQ(s->GetInt("view.width", 512), 700);
  }
  if (old)
    ::setenv("VORTA", saved.c_str(), 1);
  else
    ::unsetenv("VORTA");
}

}  // namespace
