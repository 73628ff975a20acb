// The data-acquisition board's vendor library: the calls the analog input
// board makes on it. Results are the library's error codes: 0 success, 1
// (a busy or no-data condition) and others failures. On this platform no
// such library is installed: LoadDaqBoardLibrary gives none.
// Thread: any (the library serialises its own calls).
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

// Codes the board's calls take.
enum DaqBoardCode : int {
  DAQ_PORT_A = 10,          // the first digital port A
  DAQ_PORT_B = 11,          // the first digital port B
  DAQ_DIGITAL_IN = 1,       // port direction: input
  DAQ_ANALOG_IN = 1,        // background function: analog input
  DAQ_RANGE_5V = 0,         // bipolar +-5 V
  DAQ_RANGE_10V = 1,        // bipolar +-10 V
  DAQ_RANGE_20V = 15,       // bipolar +-20 V
  DAQ_DONT_PRINT = 0,       // error handling: no messages
  DAQ_DONT_STOP = 0,        // error handling: never stop the program
  DAQ_SCAN_BACKGROUND = 1,  // scan option: in the background
  DAQ_SCAN_CONTINUOUS = 2,  // scan option: continuously
  DAQ_ERROR_MESSAGE_BYTES = 80,
};

class DaqBoardLibrary {
 public:
  virtual ~DaqBoardLibrary() = default;
  virtual int DConfigPort(int board, int port, int direction) = 0;
  virtual int DeclareRevision(float* revision) = 0;
  virtual int ErrHandling(int reporting, int handling) = 0;
  virtual int AIn(int board, int channel, int range, uint16_t* value) = 0;
  // *rate in: the requested samples per second; out: the granted rate.
  virtual int AInScan(int board, int lowChannel, int highChannel, int32_t count, int32_t* rate, int range,
                      void* buffer, int options) = 0;
  virtual int DIn(int board, int port, uint16_t* value) = 0;
  virtual int StopIOBackground(int board, int function) = 0;
  // message: room for DAQ_ERROR_MESSAGE_BYTES.
  virtual int GetErrMsg(int code, char* message) = 0;
  virtual int FlashLED(int board) = 0;
  virtual int AOut(int board, int channel, int range, uint16_t value) = 0;
};

// Loads the vendor library of that name with its ten entry points. Here
// always none: the library is not installed.
std::unique_ptr<DaqBoardLibrary> LoadDaqBoardLibrary(const char* name);

}  // namespace platform
