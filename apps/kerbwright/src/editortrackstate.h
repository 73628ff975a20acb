// EditorTrackState: the open track and what is picked on it: the track (or
// none after a failed load), the name it was opened by, the pick line, the
// selected road line, whether picks snap to vertices, whether the track
// has unsaved changes, and the progress of a running load.
#pragma once

#include <marl/dvector3.h>

#include <tessel/qstring.h>

class EditTrack;
class QProgressDialog;

struct EditorTrackState {
  EditTrack* track = nullptr;
  // The last track opened (kept in the settings as track.lasttrack): what a
  // new track is named and "Reload track" loads.
  qstring trackName;
  DVector3 pickStart, pickEnd;
  int selectedSplineLine = -1;
  bool snapToVertex = false;
  bool modified = false;
  // Off while a track loads: the frame paints the widgets only.
  bool paintEnabled = false;
  QProgressDialog* progress = nullptr;
};
