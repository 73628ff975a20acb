// VChairController: an output to a telemetry chair, motion seat, dashboard
// or any listener: at its output period it sends the local car's state (the
// host's GetChairCarState) in one UDP datagram of the layout output_type:
//
//   0 accelerations and rotation, 60 bytes   1 aligning torque, 12 bytes
//   2 "AVL", 92 bytes   3 "FD", 68 bytes   4 the live-data datagram, 164
//   bytes (VDashLinkPacket)   5 a 4-byte marker 0xFEEDBEAF each time the car
//   has moved more than 1 m since the last one (each chair keeps its own
//   remembered position, so that every listener gets every marker).
//
// Settings: output_type (0..5), host (empty: 127.0.0.1), port (1..65535).
// Its type name stays the base's "controller".
// Simulation thread.
#pragma once

#include <engine/input/vcontroller.h>

#include <cstdint>
#include <memory>
#include <vector>

class QNAddress;
class QNSocket;
struct VChairCarState;

class VChairController : public VController {
 public:
  enum { LAYOUTS = 6 };
  static constexpr uint32_t MOVED_MARKER = 0xFEEDBEAF;

  VChairController();
  ~VChairController() override;

  bool LoadSettings(const QInfo* info, const char* prefix) override;
  bool SaveSettings(QInfo* info, const char* prefix) const override;
  void Output() override;

  // The datagram of layout type for the car (throttle and brakes of layout
  // 2 and the indicator bits of layout 4 are the engine's control values,
  // given here); empty for layout 5 while it has nothing to send.
  // Advances the remembered position of layout 5.
  std::vector<uint8_t> BuildDatagram(int type, const VChairCarState& car, float throttle, float brakes,
                                     bool indicatorLeft, bool indicatorRight, bool highBeam);

  int GetOutputType() const { return outputType; }
  const char* GetDestinationHost() const { return hostName.cstr(); }
  int GetPort() const { return port; }

 private:
  void DebugPrint(int type, const VChairCarState& car, const std::vector<uint8_t>& d) const;

  std::unique_ptr<QNSocket> socket;
  std::unique_ptr<QNAddress> destination;
  qstring hostName;  // as set; empty: 127.0.0.1
  int32_t port = 0;
  int32_t outputType = 0;
  float remembered[3] = {};  // layout 5: where the last marker was sent
  bool rememberedSet = false;
};
