// DFramePortList: the frame ports of a scene, in order; owned.
#pragma once

#include <cstddef>
#include <vector>

class DFramePort;
struct QRect;

class DFramePortList {
 public:
  DFramePortList();
  ~DFramePortList();
  DFramePortList(const DFramePortList&) = delete;
  DFramePortList& operator=(const DFramePortList&) = delete;

  // Creates a frame port with a copy of the rectangle and no director,
  // appends it and returns it.
  DFramePort* Add(const QRect& rect);
  int GetCount() const { return int(ports.size()); }
  DFramePort* Get(int n) const { return (n >= 0 && n < GetCount()) ? ports[std::size_t(n)] : nullptr; }
  // Deletes every frame port.
  void Clear();

 private:
  std::vector<DFramePort*> ports;
};
