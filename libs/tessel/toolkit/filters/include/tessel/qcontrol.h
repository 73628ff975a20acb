// QControl: an integer value animated over frames by up to six key frames.
// Each Iterate (one frame) moves the value along the current key segment and
// reports changes through the callback; SetValue sets it directly and the
// next Iterate reports it once and finishes.
#pragma once

#include <cstdint>

#include <tessel/qfx.h>

class QControl : public QFX {
 public:
  static constexpr int MAX_KEYS = 6;
  // State bits.
  static constexpr int STATE_CREATED = 1;
  static constexpr int STATE_SET = 2;  // a value was set directly and is still to be reported

  typedef void (*Callback)(QControl* control, void* userData, int value);

  explicit QControl(int kind = 0);
  ~QControl() override;

  const char* ClassName() const override;
  void Iterate() override;

  void SetCallback(Callback cb, void* userData);
  int GetValue() const { return value; }
  void SetValue(int v);
  // Adds (or replaces, dropping every later key) a key frame; frame >= 0.
  void Key(int frame, int value, int type = 0);

  int GetKeyCount() const { return count; }
  int GetKind() const { return kind; }

 private:
  int32_t state;
  int32_t frames[MAX_KEYS];
  int32_t values[MAX_KEYS];
  uint8_t types[MAX_KEYS];
  int32_t count;
  int32_t frame;
  int32_t value;
  [[maybe_unused]] int32_t spare[2];
  int32_t kind;
  void* userData;
  Callback callback;
};
