// VCarFileName: names of files that a car file gives (tyre property files,
// curves, models) are relative to the car's folder and must stay inside
// the installation's cars folder.
#pragma once

// A car names its files relative to its own folder. The name must stay
// inside the installation's cars folder: no absolute path, no drive letter,
// and no ".." that climbs above the folder holding the car folders
// ("../common/road.tir" may share a file between cars, "../../x" may not).
// So a car file cannot make the program read (or, through a write-back,
// write) files elsewhere.
bool IsSafeRelativeName(const char* name);
