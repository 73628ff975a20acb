// DMasker: a hand-drawn blend mask. The user paints, with the mouse, a black
// shape of adjustable opacity that hides part of the picture (what falls
// beside an irregular screen), optionally softened by a blur, and saves it
// as a 32-bit TGA. The renderer draws the mask's texture over the frame.
//
// Main thread with the GL context current.
#pragma once

#include <tessel/qcolor.h>
#include <tessel/qstring.h>

#include <cstdint>

class DBitMapTexture;
class QBitMap;
class QInfo;
struct QEvent;

class DMasker {
 public:
  enum Flags { ENABLED = 1, EDITING = 2, BLUR = 4 };
  static constexpr int BLUR_TAPS = 8;
  static const float blurWeight[BLUR_TAPS];
  // Largest mask side (the TGA writer's widest picture).
  static constexpr int MAX_SIZE = 4096;

  DMasker();
  ~DMasker();
  DMasker(const DMasker&) = delete;
  DMasker& operator=(const DMasker&) = delete;

  void LoadSettings(QInfo* info, const char* prefix);
  bool IsEnabled() const { return (flags & ENABLED) != 0; }
  bool IsEditing() const { return (flags & EDITING) != 0; }
  bool IsBlurred() const { return (flags & BLUR) != 0; }
  void StartEditing() { flags |= EDITING | ENABLED; }
  void StopEditing() { flags &= ~EDITING; }

  // Reads the mask file; a file that is no readable 32-bit picture keeps
  // the mask there is (reported). False when nothing was read.
  bool Load();
  // Writes the mask to its file as a 32-bit TGA.
  bool Save();
  void Upload();
  // The mouse and keys of editing; every event is taken.
  bool ProcessEvent(const QEvent* event);
  void PaintHelp();
  void Free();

  // The window the mouse positions are in; set from the shell at start.
  void SetWindowSize(int width, int height);
  // The mask as it is drawn (blurred when blur is on); owned by the caller.
  QBitMap* MakeUploadBitMap() const;

  QBitMap* GetMask() const { return mask; }
  DBitMapTexture* GetTexture() const { return texture; }
  const qstring& GetFile() const { return file; }
  void SetFile(const char* name);
  int GetOpacity() const { return drawColor.GetA(); }
  int GetMaskWidth() const { return maskWidth; }
  int GetMaskHeight() const { return maskHeight; }

 private:
  void NewMask();
  // Mouse position into mask pixels.
  void ToMask(int x, int y, int* mx, int* my) const;
  void Stroke(int x, int y);

  int32_t flags;
  int32_t windowWidth, windowHeight;
  int32_t maskWidth, maskHeight;
  DBitMapTexture* texture;
  QBitMap* mask;
  qstring file;
  QColor drawColor;
  int32_t lastX, lastY;
  bool buttonHeld;  // button 1 as the events told it
};
