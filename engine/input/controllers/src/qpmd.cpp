/*
 * Samples the digital and analog inputs of a data acquisition board through a library loaded at
 * run time, and writes its analog outputs. The constructor reads the settings, loads the library,
 * sets the ports to input and may start a thread that keeps sampling. The state getters return the
 * last stored samples and never touch the board. Without that thread, UpdateDigital and
 * UpdateAnalog have to be called from outside. A board whose library or first port fails loses its
 * ENABLED flag, which turns most calls into no-ops.
 */
#include <engine/input/qpmd.h>
#include <platform/daqboard.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qthread.h>
#include <tessel/qtimer.h>

#include <mutex>
#include <string>

namespace {

constexpr const char* kLibraryName = "cbw32.dll";

// The process's one library, shared by its boards.
std::mutex g_libraryLock;
std::unique_ptr<platform::DaqBoardLibrary> g_library;
int g_users = 0;
QPMD::Loader g_loader = nullptr;

platform::DaqBoardLibrary* Library() {
  // Read without the lock: a board that uses the library is counted in g_users, and SetLoader
  // drops the library only when that count is 0.
  return g_library.get();
}

}  // namespace

// While a board is in use the loaded library stays, and it also stays after the last board goes. A
// loader set during that time takes effect only after another SetLoader call with no users left.
void QPMD::SetLoader(Loader loader) {
  std::lock_guard<std::mutex> hold(g_libraryLock);
  g_loader = loader;
  if (g_users == 0) g_library.reset();  // the next board loads through it
}

bool QPMD::LoadLibrary() {
  std::lock_guard<std::mutex> hold(g_libraryLock);
  if (!g_library) {
    g_library = g_loader ? g_loader(kLibraryName) : platform::LoadDaqBoardLibrary(kLibraryName);
    if (!g_library) {
      qwarn("Can't load '%s'", kLibraryName);
      return false;
    }
  }
  // Counted only after a successful load; usesLibrary records it so that the destructor gives back
  // exactly one use.
  g_users++;
  usesLibrary = true;
  return true;
}

// Null settings give an enabled board number 1 without a thread. With settings the board is off
// unless enabled, its number defaults to 0 and the thread defaults to on.
QPMD::QPMD(const QInfo* info, const char* prefix) {
  const std::string p = prefix ? prefix : "";
  auto key = [&p](const char* name) { return p + "." + name; };
  uint32_t f = 0;
  if (!info) {
    f = ENABLED;
  } else {
    if (info->GetBool(key("enable").c_str(), false)) f |= ENABLED;
    if (info->GetBool(key("thread").c_str(), true)) f |= RUN_THREAD;
    if (info->GetBool(key("debug_timing").c_str(), false)) f |= DEBUG_TIMING;
    timePerUpdate = info->GetInt(key("time_per_update").c_str(), 20);
    analogChannels = info->GetInt(key("analog_channels").c_str(), 4);
    // ThreadMain takes the next channel modulo this count, so 0 would divide by zero.
    if (analogChannels < 1) {
      qwarn("QPMD: need at least 1 analog channel");
      analogChannels = 1;
    }
    digitalPorts = info->GetInt(key("digital_ports").c_str(), 2);
    // Reads per pass of the input thread, which looks at its stop request
    // only between passes: a pass of millions of reads would never end.
    analogChannelsPerUpdate = info->GetIntInRange(key("analog_channels_per_update").c_str(), 0, 1000, 4);
    for (int c = 0; c < 4; c++) {
      // These keys ignore the prefix, so boards with different prefixes share one set of limits.
      // SaveCalibration writes the same keys.
      const std::string a = "controllers.pmd.analog" + std::to_string(c);
      calMin[c] = info->GetInt((a + ".min").c_str(), 0);
      calMax[c] = info->GetInt((a + ".max").c_str(), 4095);
    }
    const std::string rangeKey = key("range");
    const int range = info->GetInt(rangeKey.c_str(), 5);
    if (range == 5) {
      rangeCode = platform::DAQ_RANGE_5V;
    } else if (range == 10) {
      rangeCode = platform::DAQ_RANGE_10V;
    } else if (range == 20) {
      rangeCode = platform::DAQ_RANGE_20V;
    } else {
      qwarn("%s value (%d) is not supported; defaulting to +/-10V", rangeKey.c_str(), range);
      rangeCode = platform::DAQ_RANGE_10V;
    }
  }
  flags = f;
  if (!(f & ENABLED)) return;
  // A missing library is the board not being there: reported, and the
  // board disabled, so the program runs on without it.
  if (!LoadLibrary()) {
    qwarn("DLL loading (%s) failed; no analog input board", kLibraryName);
    flags &= ~ENABLED;
    return;
  }
  boardNumber = info ? info->GetInt(key("boardnumber").c_str(), 0) : 1;
  float revision = 5.54f;
  Check("VPMD_FS ctor; cbDeclareRevision", Library()->DeclareRevision(&revision));
  Library()->ErrHandling(platform::DAQ_DONT_PRINT, platform::DAQ_DONT_STOP);
  const int portA = Library()->DConfigPort(boardNumber, platform::DAQ_PORT_A, platform::DAQ_DIGITAL_IN);
  Check("QPMD ctor; set PORTA to input", portA);
  // Only port A decides whether the board is usable. A failure on port B is reported, but the
  // board stays enabled.
  if (portA != 0) {
    qwarn("Perhaps no cb.cfg file exists in the installation directory (C:\\MCC?).");
    qwarn("Run INSCAL32.exe, detect the board and set to 8 single ended.");
    flags &= ~ENABLED;
    return;
  }
  Check("QPMD ctor; set PORTB to input",
        Library()->DConfigPort(boardNumber, platform::DAQ_PORT_B, platform::DAQ_DIGITAL_IN));
  // Started last, because the thread uses the settings, the library and the configured ports at
  // once. If it can't be created the pointer is cleared, so the destructor has nothing to join.
  if (flags & RUN_THREAD) {
    thread = std::make_unique<QThread>(ThreadMain, this);
    if (!thread->Create()) thread.reset();
  }
}

QPMD::~QPMD() {
  qinfo("QPMD dtor");
  if (thread) {
    // The loop looks at the flag every pass: it ends within one pass.
    stop = true;
    // The thread calls the library, so it must have ended before the scan is stopped and the
    // library use is given back.
    thread->Join();
  }
  qinfo("QPMD dtor - StopScan");
  if (IsEnabled())
    Check("QPMD:StopScan()", Library()->StopIOBackground(boardNumber, platform::DAQ_ANALOG_IN));
  qinfo("QPMD dtor - delete thread");
  thread.reset();
  qinfo("QPMD dtor - RET");
  // Not the enabled flag: a board disabled by a port A failure still holds its use of the library.
  if (usesLibrary) {
    std::lock_guard<std::mutex> hold(g_libraryLock);
    g_users--;  // the library stays loaded
  }
}

void QPMD::Check(const char* name, int code) {
  if (code == 0) return;
  if (code == 1) {
    // Busy: at most once in any two seconds.
    const int64_t now = int64_t(QTimer::Now() / 1000);
    // Whole seconds are compared: after a report in second 10, seconds 10 and 11 are quiet and
    // second 12 may report again.
    if (now <= lastBusyReport + 1) return;
    lastBusyReport = now;
  }
  char message[platform::DAQ_ERROR_MESSAGE_BYTES + 1] = {};
  if (Library()) Library()->GetErrMsg(code, message);
  message[platform::DAQ_ERROR_MESSAGE_BYTES] = '\0';
  qwarn("%s: error code 0x%x (%s)", name, unsigned(code), message);
}

int QPMD::GetDigitalState(int bit) const {
  if (!IsEnabled()) return 0;
  if (bit < 0 || bit > 15) {
    qwarn("QPMD:GetDigitalState(%d) out of range\n", bit);
    return 0;
  }
  return digital[bit].load();
}

int QPMD::GetAnalogState(int channel) const {
  if (!IsEnabled()) return 0;
  if (channel < 0 || channel > 3) {
    qwarn("QPMD:GetAnalogState(%d) out of range\n", channel);
    return 0;
  }
  // Scales the raw value to 0 .. 1000 between the calibrated limits: with 0 and 4095, raw 2048
  // gives 2048 * 1000 / 4095 = 500. Values outside the limits are not clamped, and equal limits
  // give 0 instead of a division by zero.
  const int lo = calMin[channel].load(), hi = calMax[channel].load();
  if (hi == lo) return 0;
  return int((int64_t(raw[channel].load()) - lo) * 1000 / (int64_t(hi) - lo));
}

int QPMD::GetRawAnalogState(int channel) const {
  if (channel < 0 || channel > 3) {
    qwarn("QPMD:GetRawAnalogState(%d) out of range\n", channel);
    return 0;
  }
  return raw[channel].load();
}

void QPMD::SetAnalogOut(int channel, int value) {
  if (channel < 0 || channel > 1) {
    qwarn("QPMD:SetAnalogOut(); chn=%d out of range 0..1. Using channel0", channel);
    channel = 0;
  }
  // Negative values are sent as 0; larger ones keep their low 16 bits, so 65536 also sends 0.
  if (IsEnabled())
    Library()->AOut(boardNumber, channel, platform::DAQ_RANGE_5V, uint16_t(value < 0 ? 0 : value & 0xFFFF));
}

void QPMD::StartCalibration(int channel) {
  if (channel < 0 || channel > 3) return;
  calibratingChannel = channel;
  // The limits start crossed so that the first sample replaces both: a first reading of 2000 sets
  // minimum and maximum to 2000, and later readings widen them. The flag follows once channel and
  // limits are ready.
  calMin[channel] = 4096;
  calMax[channel] = 0;
  flags |= CALIBRATING;
}

void QPMD::StopCalibration() {
  // The limits found stay in use; they reach the settings only through SaveCalibration.
  flags &= ~CALIBRATING;
}

void QPMD::SaveCalibration(QInfo* controls) {
  if (!controls) return;
  for (int c = 0; c < 4; c++) {
    const std::string a = "controllers.pmd.analog" + std::to_string(c);
    controls->SetInt((a + ".min").c_str(), calMin[c].load());
    controls->SetInt((a + ".max").c_str(), calMax[c].load());
  }
  controls->Write();
}

void QPMD::FlashLED() {
  if (IsEnabled()) Library()->FlashLED(boardNumber);
}

void QPMD::StartScan() {
  if (!IsEnabled()) return;
  // The call gets a pointer to the rate, and the value left there is logged: 300 over 4 channels
  // is 75 each. The scan runs in the background into scanBuffer, while GetAnalogState reads the
  // values stored by UpdateAnalog.
  int32_t rate = 300;
  Check("QPMD:StartScan()",
        Library()->AInScan(boardNumber, 0, 3, 93, &rate, platform::DAQ_RANGE_10V, scanBuffer,
                           platform::DAQ_SCAN_BACKGROUND | platform::DAQ_SCAN_CONTINUOUS));
  qinfo("QPMD:StartScan(); actual rate=%d (%d chns so %d effective)", int(rate), 4, int(rate / 4));
}

void QPMD::StopScan() {
  if (IsEnabled())
    Check("QPMD:StopScan()", Library()->StopIOBackground(boardNumber, platform::DAQ_ANALOG_IN));
}

void QPMD::UpdateDigital() {
  if (!IsEnabled()) return;
  const int ports[2] = {platform::DAQ_PORT_A, platform::DAQ_PORT_B};
  const char* const names[2] = {"QPMD:UpdateDigital-A", "QPMD:UpdateDigital-B"};
  for (int p = 0; p < 2 && p < digitalPorts; p++) {
    uint16_t value = 0;
    Check(names[p], Library()->DIn(boardNumber, ports[p], &value));
    // The inputs are active low.
    for (int b = 0; b < 8; b++) digital[p * 8 + b] = (value & (1 << b)) ? 0 : 1;
  }
}

void QPMD::UpdateAnalog(int channel) {
  if (!IsEnabled()) return;
  const int first = channel == -1 ? 0 : channel, last = channel == -1 ? 3 : channel;
  // Channel -1 stands for all four. Others outside 0 .. 3 are skipped silently, which the thread
  // relies on when analog_channels is above 4.
  if (first < 0 || last > 3) return;
  for (int c = first; c <= last; c++) {
    uint16_t value = 0;
    Check("QPMD:UpdateAnalog", Library()->AIn(boardNumber, c, rangeCode, &value));
    raw[c] = value;
  }
  if (IsCalibrating()) {
    // The calibrated channel may not be the one just read; its stored sample is then compared
    // again, which changes nothing.
    const int c = calibratingChannel.load();
    const int v = raw[c].load();
    if (v < calMin[c].load()) calMin[c] = v;
    if (v > calMax[c].load()) calMax[c] = v;
  }
}

void QPMD::ThreadMain(void* self) {
  auto* board = static_cast<QPMD*>(self);
  while (!board->stop.load()) {
    board->UpdateDigital();
    // The channel carries over between passes: with 4 channels and 1 read per pass, each channel
    // is refreshed every fourth pass. With 0 reads only the digital inputs are sampled.
    for (int i = 0; i < board->analogChannelsPerUpdate; i++) {
      board->UpdateAnalog(board->nextChannel);
      board->nextChannel = (board->nextChannel + 1) % board->analogChannels;
    }
    QSleep(1);  // no core spent spinning
  }
  board->stop = false;
}

const char* QPMD::ScanStatusName(int status) {
  switch (status) {
    case 0:
      return "AI_SCAN_STOPPED";
    case 1:
      return "AI_SCAN_RUNNING";
    case 2:
      return "AI_SCAN_ERROR";
    case 3:
      return "AI_DATA_OVERRANGE";
    default:
      return "AI_SCAN_?";
  }
}
