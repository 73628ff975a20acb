/*
 * Turns the picked segment into track data: grid and pit positions, timelines, pit lines and
 * trigger lines. A button leads to one Declare method, which fetches the track, asks for an index
 * or command where one is needed and stores the pick's start and end. Without a track nothing
 * happens. The painting and the overlay read the same track lists, so a new entry shows at the
 * next draw.
 */
#include <kerbwright_modes/modecontext.h>
#include <kerbwright_modes/positionsmode.h>
#include <kerbwright_modes/trackaccess.h>

#include <engine/track/vtrack.h>
#include <engine/track/vtrackoverlay.h>
#include <tessel/qdebug.h>
#include <tessel/qstring.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char* const kLabels[] = {"Goto line start",
                               "Declare grid pos",
                               "Declare pits pos",
                               "Declare timeline",
                               "Declare pit in",
                               "Declare pit in speedlimit",
                               "Declare pit out speedlimit",
                               "Declare pit out",
                               "Declare triggerline",
                               nullptr};

// The index of the entry to declare: an existing one to replace, or the
// count to append. Every existing entry may be chosen; a new one is refused
// when the list is full (it would otherwise overwrite the last entry).
int AskEntry(ModeContext& ctx, const char* prompt, int count, int max, const char* fullText) {
  // With 3 entries and a maximum of 8, answering 3 appends. With 8 of 8, entries 0 to 7 can still
  // be replaced, while 8 leads to the error below.
  int i = ctx.AskIndex(prompt, std::min(count, max), -1);
  if (i < 0) return -1;
  if (i >= count && count >= max) {
    ctx.ErrorBox(fullText);
    return -1;
  }
  return i;
}

void DeclarePos(ModeContext& ctx, std::vector<VTrackPos>& list, const char* prompt, int max,
                const char* fullText) {
  int i = AskEntry(ctx, prompt, int(list.size()), max, fullText);
  if (i < 0) return;
  // AskEntry lets a new index be the current size, so this adds one entry. An existing entry is
  // overwritten in place.
  if (i >= int(list.size())) list.resize(i + 1);
  const float* a = ctx.GetPickStart();
  const float* b = ctx.GetPickEnd();
  for (int c = 0; c < 3; c++) {
    list[i].from[c] = a[c];
    list[i].to[c] = b[c];
  }
}

}  // namespace

void PositionsMode::Enter() {
  ctx.SetOperationLabels(kLabels);
}

void PositionsMode::OperationClick(int i) {
  switch (i) {
    case OP_GOTO_PICK:
      ctx.GotoPick();
      break;
    case OP_GRID_POS:
      DeclareGridPos();
      break;
    case OP_PIT_POS:
      DeclarePitPos();
      break;
    case OP_TIMELINE:
      DeclareTimeline();
      break;
    case OP_PIT_IN:
    case OP_PIT_IN_SPEED_LIMIT:
    case OP_PIT_OUT_SPEED_LIMIT:
    case OP_PIT_OUT:
      // The four pit codes must stay consecutive: the offset 0 to 3 is the slot in pitLines, in
      // the order pit in, pit in speedlimit, pit out speedlimit, pit out.
      DeclarePitline(i - OP_PIT_IN);
      break;
    case OP_TRIGGER_LINE:
      DeclareTriggerline();
      break;
    default:
      break;
  }
}

void PositionsMode::DeclareGridPos() {
  VTrack* track = ctx.GetTrack();
  if (!track) return;
  DeclarePos(ctx, track->grid, "Select grid position index", VTrack::MAX_GRID,
             "Too many grid positions available");
}

void PositionsMode::DeclarePitPos() {
  VTrack* track = ctx.GetTrack();
  if (!track) return;
  DeclarePos(ctx, track->pit, "Select pit position index", VTrack::MAX_PIT,
             "Too many pit positions available");
}

void PositionsMode::DeclareTimeline() {
  VTrack* track = ctx.GetTrack();
  if (!track) return;
  int i = AskEntry(ctx, "Select timeline index", int(track->timelines.size()), VTrack::MAX_TIMELINE,
                   "Too many timelines available");
  if (i < 0) return;
  // A new segment replaces the old one (its dividing face and length are
  // made anew); the line keeps its name.
  VTimeLine line(ctx.GetPickStart(), ctx.GetPickEnd());
  if (i < int(track->timelines.size())) {
    line.name = track->timelines[i].name;
    track->timelines[i] = line;
  } else {
    // An appended line gets no name here; only a replaced one carries a name over.
    track->timelines.push_back(line);
  }
}

// Each kind of pit line has one fixed slot, so declaring it again replaces the old line without
// asking.
void PositionsMode::DeclarePitline(int k) {
  if (k < 0 || k > 3) {
    qwarn("DeclarePitline(%d) out of range, ignored", k);
    return;
  }
  VTrack* track = ctx.GetTrack();
  if (!track) return;
  // A whole new segment, so that crossings test the line as declared.
  track->pitLines[k] = VTimeLine(ctx.GetPickStart(), ctx.GetPickEnd());
}

void PositionsMode::DeclareTriggerline() {
  VTrack* track = ctx.GetTrack();
  if (!track) return;
  // Triggers are only ever appended here, never replaced. The limit is tested before the prompt,
  // so the user does not type a command that cannot be stored.
  if (int(track->triggerLines.size()) >= VTrack::MAX_TRIGGER) {
    ctx.Message("Error", "Too many triggers available");
    return;
  }
  qstring command;
  // Cancelling ends quietly, while an accepted but empty command gets an error message.
  if (!ctx.AskString("Triggerline", "Set command", "", 256, command)) return;
  if (command.IsEmpty()) {
    ctx.Message("Error", "Empty trigger not allowed");
    return;
  }
  TrackAccess::Trigger line(ctx.GetPickStart(), ctx.GetPickEnd());
  // The command has to be set before push_back, because the list stores a copy of line.
  TrackAccess::SetCommand(line, command.cstr());
  track->triggerLines.push_back(line);
}

void PositionsMode::Paint3D(int flags) {
  (void)flags;
  if (VTrack* track = ctx.GetTrack()) VTrackOverlay::PaintPositions(*track);
}

void PositionsMode::OverlayText() {
  VTrack* track = ctx.GetTrack();
  if (!track) return;
  char buf[64];
  // The label takes 16 characters and an int at most 11, so each of these lines fits the buffer.
  std::snprintf(buf, sizeof(buf), "Grid positions: %d", int(track->grid.size()));
  ctx.PrintOverlayLine(buf);
  std::snprintf(buf, sizeof(buf), "Pit positions : %d", int(track->pit.size()));
  ctx.PrintOverlayLine(buf);
  std::snprintf(buf, sizeof(buf), "Timelines     : %d", int(track->timelines.size()));
  ctx.PrintOverlayLine(buf);
  std::snprintf(buf, sizeof(buf), "Triggerlines  : %d", int(track->triggerLines.size()));
  ctx.PrintOverlayLine(buf);
}
