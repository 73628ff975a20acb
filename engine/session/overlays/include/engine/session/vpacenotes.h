// VPacenotes: rally-style road signs shown at the top of the screen while
// the focused car drives through stretches of the track. Each note covers a
// range of distance along the track (m) and shows one of twelve images:
//
//   image  0..4   left turns of severity 1..5   ("l1".."l5")
//          5..9   right turns of severity 1..5  ("r1".."r5")
//          10     start, 11 finish              ("start", "finish")
//
// from data/images/pacenotes/<name>.tga. The track folder's pacenotes.ini
// holds them (pacenotes.count, pacenotes.pacenote<i>.start/.end/.image).
// An edit mode ("pacenotes edit" / "pacenotes exit") lets a user drive the
// track and place notes with keys (HandleKey):
//
//   key            effect (edit mode, a local car at distance d)
//   Esc            "pacenotes exit"
//   Space          prints the edited note and the first visible note
//   1..5           severity 1..5 of the edited note's turn
//   L / R          left / right turn
//   S / F          start / finish sign
//   Shift+S        new note [d, d + 1000) (or: the edited note starts at d)
//   Shift+E        the edited note ends at d; editing ends
//   Shift+M        the first visible note becomes the edited note
//   Shift+Delete   removes the first visible note
//   Ctrl+S         "pacenotes save"
//
// Threads: Update runs on the thread that steps the cars (the physics
// worker with physics.async); everything else on the main thread. The notes
// and the visible slots are guarded by one lock, so keys that delete notes
// never race the step's search.
#pragma once

#include <cstdint>
#include <mutex>

class QInfo;
struct QEvent;

class VPacenotes {
 public:
  static constexpr int MAX_NOTES = 200;
  static constexpr int IMAGES = 12;
  static constexpr int VISIBLE = 3;
  enum : uint32_t { EDIT_MODE = 0x1 };
  enum { IMAGE_START = 10, IMAGE_FINISH = 11 };

  struct Note {
    float start = 0;  // m along the track
    float end = 0;    // m; the note shows for start <= d < end
    int32_t image = 0;
  };

  // loadImages false: no textures (tests and tools without a GL context).
  explicit VPacenotes(bool loadImages = true);
  ~VPacenotes();
  VPacenotes(const VPacenotes&) = delete;
  VPacenotes& operator=(const VPacenotes&) = delete;

  // Releases the images.
  void Clear();
  // Reads the notes of a pacenotes.ini tree; a count above MAX_NOTES is cut
  // (warning), a negative one reads none (warning).
  void Load(const QInfo* ini);
  // Writes every note into the tree, then the tree to its file (or to
  // path); false when the file could not be written.
  bool Save(QInfo* ini, const char* path = nullptr) const;

  void EditOn();
  void EditOff();
  bool IsEditing() const { return (flags & EDIT_MODE) != 0; }

  // The notes containing the distance (m) fill the visible slots in index
  // order; a fourth match is ignored. Any thread (see above).
  void Update(float distance);
  void ClearVisible();
  void PrintCurrent() const;

  // The visible notes at the top of the screen (only while the manager's
  // minimap.enable flag is set).
  void Paint();
  // One image as a textured quad from (x, y) to (x + w, y - h) in window
  // pixels; nothing for a missing image or an index outside 0..11.
  void PaintImage(int image, float x, float y, float w, float h);
  // The left edge (window pixels) of the first visible note and the step to
  // the next, for a screen x (virtual units) and n visible notes.
  void GetLayout(int visibleCount, float* firstX, float* step) const;

  // The edit keys; true when consumed. The local car of the manager's scene
  // gives the distance; without one nothing happens.
  bool HandleKey(const QEvent* event);
  // The same with the car's distance given (hasCar false: no local car).
  bool HandleKey(const QEvent* event, bool hasCar, float distance);

  int GetCount() const;
  Note GetNote(int i) const;
  bool AddNote(const Note& note);  // false when full
  int GetVisible(int slot) const;
  int GetVisibleCount() const;
  int GetEditedNote() const { return editedNote; }
  bool HasImage(int image) const { return image >= 0 && image < IMAGES && images[image] != 0; }
  // Position and size (virtual units) from pacenotes.x/y/wid/hgt.
  float GetX() const { return pos[0]; }
  float GetY() const { return pos[1]; }
  float GetWidth() const { return pos[2]; }
  float GetHeight() const { return pos[3]; }
  static const char* ImageName(int image);

 private:
  // Under the lock.
  void PrintCurrentLocked() const;
  void ApplyImageLocked();

  uint32_t flags = 0;
  Note notes[MAX_NOTES];
  int count = 0;
  int images[IMAGES] = {};  // texture references, 0: none
  float pos[4] = {400, 40, 100, 100};
  int visible[VISIBLE] = {-1, -1, -1};
  int editSide = -1;
  int editNumber = -1;
  int editedNote = -1;
  mutable std::mutex lock;
};

// The console words of the pace notes ("pacenotes edit", "pacenotes save",
// "pacenotes exit"), for the words' table. They act on the current track's
// notes (VTrackOverlays).
struct VCommandCall;
void CommandPacenotesEdit(const VCommandCall& call);
void CommandPacenotesSave(const VCommandCall& call);
void CommandPacenotesExit(const VCommandCall& call);
