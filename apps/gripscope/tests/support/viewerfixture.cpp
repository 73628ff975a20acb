/*
 * Sets up and clears away what a viewer test works on: the sample files in the working folder and
 * the objects held by the global viewer.
 */
#include "support/viewerfixture.h"

#include <filesystem>
#include <vector>

#include <tessel/qbutton.h>
#include <tessel/qcheck.h>
#include <tessel/qinfo.h>
#include <tessel/qlabel.h>
#include <tessel/qprop.h>
#include <tessel/qradio.h>
#include <tessel/qtitlebar.h>

#include "tyregraph.h"
#include "viewer.h"

namespace viewerfix {

// The paths are relative to the working folder, which must not hold these files yet: copy throws
// when a target file exists.
void InstallSample() {
  std::filesystem::create_directories("data/cars");
  std::filesystem::copy(VT_SOURCE_DIR "/data/cars/tyres", "data/cars/tyres");
  std::filesystem::copy(VT_SOURCE_DIR "/apps/gripscope/gripscope.ini", "gripscope.ini");
}

void DestroyViewer() {
  std::vector<QWindow*> w = {viewer.titleBar,    viewer.focusLabel,       viewer.zoomCheck,
                             viewer.shadowLabel, viewer.coefficientLabel, viewer.coefficientSlider,
                             viewer.enterButton, viewer.wheelLabel,       viewer.wheelSlider,
                             viewer.loadSlider,  viewer.slipRatioSlider,  viewer.slipAngleSlider,
                             viewer.camberSlider};
  for (QWindow* c : viewer.command) w.push_back(c);
  for (QWindow* c : viewer.focusChoice) w.push_back(c);
  for (QWindow* c : viewer.shadowChoice) w.push_back(c);
  for (QWindow* c : viewer.coefficientChoice) w.push_back(c);
  for (QWindow* c : w) delete c;
  for (TyreGraph* g : viewer.graph) delete g;
  delete viewer.settings;
  // Has to come last, as it overwrites the pointers the deletes above need; without it they would
  // dangle into the next test.
  viewer = Viewer();
}

}  // namespace viewerfix
