// The console's motion words, connected to the manager's controller engine
// and its motion-platform controllers ("motionfcs", "motione2m"), the
// motion test screen and the analog input board: "recover motion",
// "motion park", "motion seatingmode N", "motion doorsopen N",
// "motion heave AMPLITUDE FREQUENCY", "show motion", "hide motion",
// "calibrate pmda0..pmda3|save".
//
// Main thread.
#pragma once

class QPMD;
class VController;
class VControllerEngine;
class VMotionTestScreen;

// Sets the words' handlers (InstallControllerEngine calls it).
void InstallMotionCommands();
// The engine's controller of that type name ("motionfcs", "motione2m"), or
// null.
VController* FindControllerByType(VControllerEngine* engine, const char* typeName);
// The manager's analog input board (null: none; the caller keeps it).
void SetManagerBoard(QPMD* board);
QPMD* GetManagerBoard();
// The E2M heave test of "motion heave": frequency 0 ends it. False when it
// could not start (no E2M controller, seats not empty, no engage).
bool VDebugMotionHeaveTest(VControllerEngine* engine, float amplitude, float frequency);
