// VInternalPhysics: the car's side of the exchange with its physics
// plug-in. It owns the input and output records, fills the input from the
// car, the wheels' last surface queries and the controller engine's
// channels, tests and converts the plug-in's output (plug-in axes to engine
// axes, the plug-in's gear numbering to the gearbox's), keeps 30 spare
// values handed to the plug-in, and offers console dumps, a synthetic
// output and an input log for debugging.
//
// Every car has one (the car may be null: the records are then filled from
// nothing and converted with an identity placement).
//
// Thread: the thread that steps the simulation.
#pragma once

#include <engine/vehicle/vortaplugin.h>
#include <tessel/qstring.h>

#include <cstdint>

class QInfo;
class VCar;

class VInternalPhysics {
 public:
  static constexpr int SPARES = 30;
  // Debug flags, from the main settings.
  enum : uint32_t {
    DEBUG_INPUT = 2,        // itorvix.debug_input: dump the input before each step
    DEBUG_OUTPUT = 4,       // itorvix.debug_output: dump the output after each step
    DEBUG_OUTPUT_POST = 8,  // itorvix.debug_output_post: again after conversion
    TEST_OUTPUT = 0x20,     // itorvix.test_output: synthetic output
    INPUT_LOG_STARTED = 0x1000,
  };
  // The highest gear the plug-in can select (the gearbox's top index 9 is
  // its gear 8).
  static constexpr int MAX_PLUGIN_GEAR = 8;

  explicit VInternalPhysics(VCar* car);

  void ReadSettings(const QInfo* info);
  uint32_t GetFlags() const { return flags; }

  // One exchange of a car with a plug-in: fill, step, messages, convert,
  // apply. False when the plug-in reported an error (the car stops using
  // it; the message has been shown).
  bool Step();

  void FillInput(VortaPhysicsInput* in);
  // Tests and converts in place; false (reported) when a tested value is
  // not finite: the output must then not be applied.
  bool ProcessOutput(VortaPhysicsOutput* out);
  void TestOutput(VortaPhysicsOutput* out) const;
  // Console dumps; with `text` the lines go there instead.
  void DumpInput(const VortaPhysicsInput* in, qstring* text = nullptr) const;
  void DumpOutput(const VortaPhysicsOutput* out, qstring* text = nullptr) const;
  // Appends the record to "itorvix2_log_input.txt" in the working folder
  // (the first call starts the file).
  void LogInput(const VortaPhysicsInput* in);

  void SetSpare(int index, float value);
  float GetSpare(int index) const;

  VortaPhysicsInput& GetInput() { return input; }
  VortaPhysicsOutput& GetOutput() { return output; }

 private:
  uint32_t flags = 0;
  VCar* car;
  VortaPhysicsInput input{};
  VortaPhysicsOutput output{};
  float spares[SPARES] = {};
};
