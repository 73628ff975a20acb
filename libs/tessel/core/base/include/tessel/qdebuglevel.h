// The debug level of the reporters (tessel/qdebug.h): at 0 (the default) the
// start-up traces a user can do nothing about (entry points the display does
// not have, settings of a part that is switched off) are left out; at 1 and
// above they are printed through qdbg. qdbg_setup reads it from "dev.debug",
// as the engine's start does; qlog_resetstate sets it back to 0.
#pragma once

void qdbg_setlevel(int level);
int qdbg_getlevel();
