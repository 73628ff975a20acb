// What "Save track" may do with the open track, and the write itself,
// apart from the dialogs around them.
//
// Only a track read whole may replace the files on disk unasked: the empty
// track of the start-up carries the last track's name but none of its
// contents, and a load stopped half-way holds only part of them. The
// modified flag is cleared only when the files were written.
#pragma once

class EditTrack;

enum class TrackSavePolicy {
  SAVE,    // read whole: write it
  ASK,     // partly read (the load was cancelled): only when the user agrees
  REFUSE,  // nothing was read (a new, empty track) or no track
};

TrackSavePolicy GetTrackSavePolicy(const EditTrack* track);

// Writes the track; true when it was written, and only then clears
// *modified.
bool WriteTrack(EditTrack* track, bool* modified);
