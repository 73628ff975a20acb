// The real-time telemetry writer: switched off (its setting reports that it
// is obsolete and no file appears), and its frame bytes against a fixture.
#include <engine/session/vmanager.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtelemetryrt.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <tessel/qinfo.h>

// Covers the telemetry writer from two sides: as a manager's member or on its own it must stay
// closed and leave the dump directory empty, while its static encoders are compared byte by byte
// with fixed arrays, needing neither a file nor a manager. Here the setting asks for the writer,
// and a frame is written anyway to show that nothing comes of it.
TEST(VTelemetryRT, TheObsoleteSettingGivesOneErrorAndNoFile) {
  testkit::TempDir dir(true);
  std::filesystem::create_directories("data/dump");
  testkit::WriteFile("vorta.ini", "telemetry_rt\n{\n  enable=1\n}\n");
  ReportCapture rc;
  {
    VManager m(1);
    ASSERT_TRUE(m.Create());
    ASSERT_NE(m.GetTelemetryRT(), nullptr);
    EXPECT_FALSE(m.GetTelemetryRT()->IsEnabled());
    EXPECT_FALSE(m.GetTelemetryRT()->IsOpen());
    VSceneCar car;
    m.GetTelemetryRT()->WriteFrame(&car);
  }
  EXPECT_EQ(rc.Count("VTelemetryRT: telemetry_rt.enable was 1 but is obsolete."), 1);
  EXPECT_TRUE(std::filesystem::is_empty("data/dump"));
}

TEST(VTelemetryRT, OpenRefusesWhileDisabled) {
  testkit::TempDir dir(true);
  // The directory exists, so a missing file can only mean that Open refused. The refusal is also
  // silent, as the report count of 0 shows.
  std::filesystem::create_directories("data/dump");
  ReportCapture rc;
  VTelemetryRT rt;
  EXPECT_FALSE(rt.Open("x.run"));
  EXPECT_FALSE(std::filesystem::exists("data/dump/x.run"));
  EXPECT_EQ(rc.Total(), 0);
}

TEST(VTelemetryRT, FrameBytes) {
  uint8_t header[VTelemetryRT::HEADER_BYTES];
  VTelemetryRT::EncodeHeader(header);
  const uint8_t wantHeader[] = {152, 29, 0, 0, 200, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(header, wantHeader, sizeof(wantHeader)));
  // Values are scaled, then cut towards zero: 1234 becomes 12340, 6500.9 becomes 6500, -12.37
  // becomes -123 and 3.05 becomes 30. They are stored high byte first, unlike the leading frame
  // number. Each block ends with the low byte of the sum of its bytes, such as 9 + 0x30 + 0x34 =
  // 109.
  uint8_t f[VTelemetryRT::FRAME_BYTES];
  // 1234 ms, 6500.9 rpm, z -12.37 m, x 3.05 m.
  VTelemetryRT::EncodeFrame(3, 1234, 6500.9f, -12.37f, 3.05f, f);
  // clang-format off
  const uint8_t want[VTelemetryRT::FRAME_BYTES] = {
      3, 0, 0, 0,                                                  // frame, little-endian
      9, 0, 0, 0x30, 0x34, (9 + 0x30 + 0x34) & 0xff,               // 12340
      18, 0, 0, 0x19, 0x64, (18 + 0x19 + 0x64) & 0xff,             // 6500
      10, 0xff, 0xff, 0xff, 0x85, 0, 0, 0, 0x1e, 0, 0, 0, 0,       // -123, 30, 0
      (10 + 0xff * 3 + 0x85 + 0x1e) & 0xff};
  // clang-format on
  for (int i = 0; i < VTelemetryRT::FRAME_BYTES; i++) EXPECT_EQ(f[i], want[i]) << i;
}
