// Whether a car file is whole before the car is built from it: an ini tree
// whose brackets match. Whether its values are numbers where the car reads
// numbers is judged as the car reads them (QInfoReadCheck, in VCar::Load).
#pragma once

#include <string>

// The car's file at path; false with the reason in *problem when the car
// can't be built from it.
bool CheckCarFile(const char* path, std::string* problem);
