/*
 * Passes a car's file to the shared QInfoCheckFile and returns its verdict.
 */
#include "vcarfilecheck.h"

#include <tessel/qinfocheck.h>

#include <string>

bool CheckCarFile(const char* path, std::string* problem) {
  return QInfoCheckFile(path, problem);
}
