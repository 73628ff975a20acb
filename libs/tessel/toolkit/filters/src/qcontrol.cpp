#include <tessel/qcontrol.h>

#include <tessel/qdebug.h>

QControl::QControl(int kind_)
    : QFX(0),
      state(STATE_CREATED),
      frames{},
      values{},
      types{},
      count(0),
      frame(0),
      value(0),
      spare{},
      kind(kind_),
      userData(nullptr),
      callback(nullptr) {}

QControl::~QControl() {}

const char* QControl::ClassName() const {
  return "QControl";
}

void QControl::SetCallback(Callback cb, void* user) {
  callback = cb;
  userData = user;
}

void QControl::SetValue(int v) {
  value = v;
  state |= STATE_SET;
  SetDone(false);
  count = 0;
}

void QControl::Key(int keyFrame, int keyValue, int type) {
  if (keyFrame < 0) {
    qwarn("QControl::Key was given keyframe<0");
    return;
  }
  if (count == 0) {
    // The current value becomes the animation's start at frame 0.
    frames[0] = 0;
    values[0] = value;
    types[0] = 0;
    frames[1] = keyFrame;
    values[1] = keyValue;
    types[1] = static_cast<uint8_t>(type);
    count = 2;
    frame = 0;
  } else {
    int i = 0;
    while (i < count && frames[i] != keyFrame) i++;
    if (i == MAX_KEYS) {
      qwarn("Max control keys reached (%d)", MAX_KEYS);
    } else {
      frames[i] = keyFrame;
      values[i] = keyValue;
      types[i] = static_cast<uint8_t>(type);
      count = i + 1;  // a replaced key drops every key after it
    }
  }
  state &= ~STATE_SET;
  SetDone(false);
}

void QControl::Iterate() {
  if (IsDone()) return;
  if (state & STATE_SET) {
    if (callback) callback(this, userData, value);
    state &= ~STATE_SET;
    SetDone(true);
    count = 0;
    return;
  }
  if (count < 2) {
    qwarn("QControl::Iterate: no keys, but not done (BUG)");
    SetDone(true);
    return;
  }
  int i = 0;
  while (i < count && frames[i] <= frame) i++;
  if (i == count) {
    // Past the last key: the next step reports the value and finishes. The
    // value is the last key's: a segment of 2 or more frames has reached it
    // already, and a key at frame 0 is reached only here.
    value = values[count - 1];
    state |= STATE_SET;
    return;
  }
  const int old = value;
  if (i == 0) {
    value = values[0];
  } else {
    const int F = frames[i - 1], V = values[i - 1], G = frames[i], W = values[i];
    if (V == W || G - F < 2)
      value = W;
    else
      value = V + static_cast<int>(static_cast<int64_t>(frame - F) * (W - V) / (G - F - 1));
  }
  if ((frame == 0 || value != old) && callback) callback(this, userData, value);
  frame++;
}
