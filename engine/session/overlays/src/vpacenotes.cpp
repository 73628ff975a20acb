/*
 * Keeps a list of pacenotes, each a distance range and an image number, picks the ones covering
 * the car's distance and paints their images in a centred row. Load or AddNote fills the list,
 * Update turns a distance into up to three visible slots, and Paint reads those slots. In edit
 * mode HandleKey changes the same list while the car drives. A mutex guards the notes, their
 * count, the slots and the edited index; methods ending in Locked expect the caller to hold it
 * already, since one thread must not lock a std::mutex twice.
 */
#include <engine/session/vpacenotes.h>
#include <engine/session/vpaintstate.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/execcommand.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>

#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dtexture.h>
#include <marl/dtexturemanager.h>
#include <tessel/qapp.h>
#include <tessel/qdebug.h>
#include <tessel/qevent.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>

#include <cmath>
#include <cstdio>

namespace {

// The order is the image numbering stored in the notes: l1 to l5 are 0 to 4, r1 to r5 are 5 to 9,
// then start and finish. The edit keys compute side * 5 + number, so reordering would change what
// saved notes show.
const char* const kImageNames[VPacenotes::IMAGES] = {"l1", "l2", "l3", "l4", "l5",    "r1",
                                                     "r2", "r3", "r4", "r5", "start", "finish"};

// Virtual-key numbers of the edit keys.
constexpr int kKeyEscape = 0x1B, kKeySpace = 0x20, kKeyDelete = 0x2E;
constexpr int kKeyMask = 0xFFFF;

// An image number read through a float: values that do not fit an int
// (or are not numbers) become -1, which shows nothing.
int32_t ImageFromFloat(float v) {
  // Tested before the cast because converting a float outside the int range is undefined in C++.
  // Inside it the fraction is cut off, so 2.9 becomes 2.
  if (!std::isfinite(v) || v < -1e9f || v > 1e9f) return -1;
  return int32_t(v);
}

}  // namespace

VPacenotes::VPacenotes(bool loadImages) {
  if (const QInfo* info = vmgr ? vmgr->GetInfo() : nullptr) {
    pos[0] = info->GetFloat("pacenotes.x", 400);
    pos[1] = info->GetFloat("pacenotes.y", 40);
    pos[2] = info->GetFloat("pacenotes.wid", 100);
    pos[3] = info->GetFloat("pacenotes.hgt", 100);
  }
  if (!loadImages || !marlPeekDGlobal()) return;
  // In order; the first image that is missing ends the loading, so notes
  // of later images paint nothing.
  for (int i = 0; i < IMAGES; i++) {
    char path[64];
    std::snprintf(path, sizeof(path), "data/images/pacenotes/%s.tga", kImageNames[i]);
    if (!QFileExists(path)) {
      qwarn("VPacenotes: can't find image '%s'", path);
      break;
    }
    images[i] = marlGetTextureRef(path);
    if (!images[i]) break;
  }
}

VPacenotes::~VPacenotes() {
  Clear();
}

void VPacenotes::Clear() {
  DGlobal* g = marlPeekDGlobal();
  for (int& ref : images) {
    // The global or its texture manager may be gone by now; the reference is then just zeroed.
    // Zeroing also lets Clear run again without a second release.
    if (ref && g && g->GetTextureManager()) g->GetTextureManager()->Release(ref);
    ref = 0;
  }
}

const char* VPacenotes::ImageName(int image) {
  return image >= 0 && image < IMAGES ? kImageNames[image] : "";
}

void VPacenotes::Load(const QInfo* ini) {
  std::lock_guard<std::mutex> hold(lock);
  // Emptied before the null test, so Load(nullptr) leaves no notes, no visible slots and no edited
  // note.
  count = 0;
  visible[0] = visible[1] = visible[2] = -1;
  editedNote = -1;
  if (!ini) return;
  int n = ini->GetInt("pacenotes.count", 0);
  if (n > MAX_NOTES) {
    qwarn("Pacenotes: file indicates %d notes, max=%d", n, MAX_NOTES);
    n = MAX_NOTES;
  } else if (n < 0) {
    qwarn("Pacenotes: file indicates %d notes; none loaded", n);
    n = 0;
  }
  char key[80];
  for (int i = 0; i < n; i++) {
    Note& note = notes[i];
    std::snprintf(key, sizeof(key), "pacenotes.pacenote%d.start", i);
    // A missing start and end both read 0, an empty range that Update does not show.
    note.start = ini->GetFloat(key, 0);
    std::snprintf(key, sizeof(key), "pacenotes.pacenote%d.end", i);
    note.end = ini->GetFloat(key, 0);
    std::snprintf(key, sizeof(key), "pacenotes.pacenote%d.image", i);
    note.image = ImageFromFloat(ini->GetFloat(key, 0));
  }
  count = n;
}

bool VPacenotes::Save(QInfo* ini, const char* path) const {
  if (!ini) return false;
  std::lock_guard<std::mutex> hold(lock);
  ini->SetInt("pacenotes.count", count);
  char key[80], value[64];
  for (int i = 0; i < count; i++) {
    const Note& note = notes[i];
    std::snprintf(key, sizeof(key), "pacenotes.pacenote%d.start", i);
    std::snprintf(value, sizeof(value), "%f", double(note.start));
    ini->SetString(key, value);
    std::snprintf(key, sizeof(key), "pacenotes.pacenote%d.end", i);
    std::snprintf(value, sizeof(value), "%f", double(note.end));
    ini->SetString(key, value);
    std::snprintf(key, sizeof(key), "pacenotes.pacenote%d.image", i);
    ini->SetInt(key, note.image);
  }
  return ini->Write(path);
}

void VPacenotes::EditOn() {
  flags |= EDIT_MODE;
  CommandPrintf("Pacenotes edit mode ON. Use 'pacenotes exit' to end editing.\n");
}

void VPacenotes::EditOff() {
  // editedNote is kept, so a note still being edited is current again after the next EditOn,
  // unless a Load comes between.
  flags &= ~EDIT_MODE;
  CommandPrintf("Pacenotes edit mode OFF.\n");
}

void VPacenotes::Update(float distance) {
  std::lock_guard<std::mutex> hold(lock);
  // Slots fill from 0 in list order, so once they are taken later matches stay hidden. The start
  // belongs to the range and the end does not: a note from 100 to 200 shows at 100 but not at 200.
  visible[0] = visible[1] = visible[2] = -1;
  int used = 0;
  for (int i = 0; i < count && used < VISIBLE; i++)
    if (notes[i].start <= distance && distance < notes[i].end) visible[used++] = i;
}

void VPacenotes::ClearVisible() {
  std::lock_guard<std::mutex> hold(lock);
  visible[0] = visible[1] = visible[2] = -1;
}

void VPacenotes::PrintCurrent() const {
  std::lock_guard<std::mutex> hold(lock);
  PrintCurrentLocked();
}

void VPacenotes::PrintCurrentLocked() const {
  if (editedNote < 0 || editedNote >= count) {
    CommandPrintf("No current pacenote.\n");
    return;
  }
  const Note& n = notes[editedNote];
  CommandPrintf("Pacenote %d/%d: start %.2f, end %.2f, image %d\n", editedNote, count, double(n.start),
                double(n.end), n.image);
}

int VPacenotes::GetCount() const {
  std::lock_guard<std::mutex> hold(lock);
  return count;
}

VPacenotes::Note VPacenotes::GetNote(int i) const {
  std::lock_guard<std::mutex> hold(lock);
  return i >= 0 && i < count ? notes[i] : Note{};
}

bool VPacenotes::AddNote(const Note& note) {
  std::lock_guard<std::mutex> hold(lock);
  if (count >= MAX_NOTES) return false;
  notes[count++] = note;
  return true;
}

int VPacenotes::GetVisible(int slot) const {
  std::lock_guard<std::mutex> hold(lock);
  return slot >= 0 && slot < VISIBLE ? visible[slot] : -1;
}

int VPacenotes::GetVisibleCount() const {
  std::lock_guard<std::mutex> hold(lock);
  // Testing from the last slot down works because Update fills the slots without gaps.
  return visible[2] >= 0 ? 3 : visible[1] >= 0 ? 2 : visible[0] >= 0 ? 1 : 0;
}

// pos[0] is the middle of the row, and the gap counts once per image. With scaling 1, pos[0] 400
// and width 100, step is 110: two images start at 290 and 400, a single one at 345. A count of 0
// is laid out like 1.
void VPacenotes::GetLayout(int visibleCount, float* firstX, float* step) const {
  const float x = ScaleToScreenX(float(int(pos[0])));
  *step = ScaleToScreenWidth(10) + pos[2];
  const int n = visibleCount >= 3 ? 3 : visibleCount == 2 ? 2 : 1;
  *firstX = x - float(n) * *step / 2;
}

void VPacenotes::Paint() {
  if (!vmgr || !(vmgr->GetFlags() & VManager::MINIMAP_ENABLE)) return;
  if (!app || !app->GetShell()) return;
  const VPaintState paintState(VPaintState::ManagerPipe());
  // Image numbers are copied out so that the lock is not held while drawing. An empty slot is -2,
  // since -1 can be a stored image: such a note keeps its place in the row but paints nothing.
  int shown[VISIBLE];
  {
    std::lock_guard<std::mutex> hold(lock);
    for (int i = 0; i < VISIBLE; i++)
      shown[i] = visible[i] >= 0 && visible[i] < count ? notes[visible[i]].image : -2;
  }
  const int n = shown[2] != -2 ? 3 : shown[1] != -2 ? 2 : shown[0] != -2 ? 1 : 0;
  if (n == 0) return;
  float x, step;
  GetLayout(n, &x, &step);
  // GL counts rows from the bottom: at height 600 and an unscaled pos[1] of 40 the top edge lies
  // at 560, and PaintImage draws downwards from there.
  const float y = float(app->GetShell()->GetHeight()) - ScaleToScreenY(float(int(pos[1])));
  for (int i = 0; i < VISIBLE; i++) {
    if (shown[i] == -2) continue;
    PaintImage(shown[i], x, y, pos[2], pos[3]);
    x += step;
  }
}

void VPacenotes::PaintImage(int image, float x, float y, float w, float h) {
  if (!HasImage(image)) return;
  DTexture* t = marlGetTexture(images[image]);
  if (!t) return;
  const DGL& gl = DGL::Get();
  gl.Enable(GL_TEXTURE_2D);
  t->Select();
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Disable(GL_LIGHTING);
  gl.Color4f(1, 1, 1, 1);
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(0, 1);
  gl.Vertex2f(x, y);
  gl.TexCoord2f(1, 1);
  gl.Vertex2f(x + w, y);
  gl.TexCoord2f(1, 0);
  gl.Vertex2f(x + w, y - h);
  gl.TexCoord2f(0, 0);
  gl.Vertex2f(x, y - h);
  gl.End();
  gl.Disable(GL_TEXTURE_2D);
}

void VPacenotes::ApplyImageLocked() {
  if (editedNote < 0 || editedNote >= count) {
    CommandPrintf("No pacenote currently active to modify; Shift-S to start one.\n");
    return;
  }
  // Start and finish have no side: a side chosen after S or F would index
  // past the twelve images.
  const int number = editNumber < 0 ? 0 : editNumber;
  // Side 1 with number 2 gives 7, which is r3. A negative side gives image 0.
  int image;
  if (number >= IMAGE_START)
    image = number;
  else
    image = editSide < 0 ? 0 : number + editSide * 5;
  notes[editedNote].image = image;
  PrintCurrentLocked();
}

bool VPacenotes::HandleKey(const QEvent* event) {
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  VSceneCar* car = scene ? scene->GetLocalCar() : nullptr;
  return HandleKey(event, car != nullptr, car ? car->trackDistance : 0);
}

bool VPacenotes::HandleKey(const QEvent* event, bool hasCar, float d) {
  if (!IsEditing() || !event || event->type != QEvent::KEYPRESS || !hasCar) return false;
  const int key = event->n & kKeyMask;
  const bool shift = (event->n & QK_SHIFT) != 0, ctrl = (event->n & QK_CTRL) != 0;
  // Console commands run after the lock is let go: their handlers reach the
  // notes again.
  const char* command = nullptr;
  bool consumed = true;
  {
    std::lock_guard<std::mutex> hold(lock);
    auto helpLines = [this]() {
      CommandPrintf("Pacenote started. Use Shift-E to define end.\n");
      CommandPrintf("L/R and 1-5 to define image. Shift-S to save.\n");
      PrintCurrentLocked();
    };
    if (key == kKeyEscape) {
      command = "pacenotes exit";
    } else if (key == kKeySpace && !shift && !ctrl) {
      PrintCurrentLocked();
      CommandPrintf("note1=%d\n", visible[0]);
      consumed = false;
    } else if (shift && key == kKeyDelete) {
      const int v = visible[0];
      if (v < 0 || v >= count) {
        CommandPrintf("No pacenote currently active to delete.\n");
      } else {
        // Closes the gap: of five notes, deleting 1 moves 2, 3 and 4 to 1, 2 and 3. editedNote is
        // dropped because its index could now name another note.
        for (int i = v; i + 1 < count; i++) notes[i] = notes[i + 1];
        count--;
        editedNote = -1;
        // The slots named the old indices; the next step finds them anew.
        visible[0] = visible[1] = visible[2] = -1;
        CommandPrintf("Pacenote deleted.\n");
      }
    } else if (shift && key == 'E') {
      if (editedNote < 0 || editedNote >= count) {
        CommandPrintf("No pacenote was being edited.\n");
      } else {
        CommandPrintf("Pacenote end defined and unlocked.\n");
        notes[editedNote].end = d;
        PrintCurrentLocked();
        // After this the image keys find no note to change until Shift-S or Shift-M picks one.
        editedNote = -1;
      }
    } else if (shift && key == 'M') {
      const int v = visible[0];
      if (v < 0 || v >= count) {
        CommandPrintf("No pacenote currently active to modify.\n");
      } else {
        editedNote = v;
        CommandPrintf("Modifying/locking to pacenote %d.\n", v);
        // Undoes the side * 5 + number sum so later keys change one part at a time: 7 becomes side
        // 1, number 2. A stored -1 becomes side 0, number -1, which ApplyImageLocked raises to 0.
        const int image = notes[v].image;
        if (image >= IMAGE_START) {
          editSide = 0;
          editNumber = image;
        } else {
          editSide = image / 5;
          editNumber = image % 5;
        }
        helpLines();
      }
    } else if (shift && key == 'S') {
      if (editedNote < 0 || editedNote >= count) {
        if (count >= MAX_NOTES) {
          CommandPrintf("Out of pacenotes. Max=%d\n", MAX_NOTES);
        } else {
          // The end is provisional, 1000 past the start, so Update can show the note while it is
          // being driven; Shift-E sets the real one.
          notes[count] = Note{d, d + 1000, 0};
          editedNote = count++;
          editSide = 0;
          editNumber = 0;
          helpLines();
        }
      } else {
        CommandPrintf("Setting start of existing note.\n");
        notes[editedNote].start = d;
      }
    } else if (ctrl && key == 'S') {
      CommandPrintf("Saving pacenotes.\n");
      command = "pacenotes save";
    } else if (!shift && !ctrl &&
               ((key >= '1' && key <= '5') || key == 'F' || key == 'L' || key == 'R' || key == 'S')) {
      if (key >= '1' && key <= '5') {
        // Keys count from 1 and images from 0. After F or S the side is 0, so a digit then picks a
        // left image.
        editNumber = key - '1';
      } else if (key == 'F') {
        editNumber = IMAGE_FINISH;
        editSide = 0;
      } else if (key == 'L') {
        editSide = 0;
        // Leaving start or finish needs a new number, or the side would have no effect: F then L
        // gives number 0, thus l1.
        if (editNumber >= IMAGE_START) editNumber = 0;
      } else if (key == 'R') {
        editSide = 1;
        if (editNumber >= IMAGE_START) editNumber = 0;
      } else {
        editNumber = IMAGE_START;
        editSide = 0;
      }
      ApplyImageLocked();
    } else {
      consumed = false;
    }
  }
  if (command) ExecCommand(command, VCMD_ENGINE);
  return consumed;
}
