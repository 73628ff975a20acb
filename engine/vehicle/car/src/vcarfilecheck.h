// Whether a car file is whole before the car is built from it: an ini tree
// whose brackets match, and numbers wherever the default car has numbers.
#pragma once

#include <string>

class QInfo;

// The car's file at path against the default car's tree; false with the
// reason in *problem when the car can't be built from it.
bool CheckCarFile(const char* path, const QInfo* carTree, const QInfo* defaultTree, std::string* problem);
