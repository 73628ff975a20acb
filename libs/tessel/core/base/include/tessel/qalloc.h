// Counted allocation: thin wrappers over the C heap that keep one
// process-wide count of live allocations for the memory report.
//
// A debug allocator with guard words, serial numbers and a freed-block list
// lives beside them (Mq*); nothing in the programs uses it by default.
#pragma once

#include <cstddef>

void* qcalloc(long bytes);        // zeroed; counts one
void* qmalloc(long bytes);        // uninitialised; counts one
void qfree(void* p);              // counts one less (also for blocks from elsewhere)
char* qstrdup(const char* text);  // counted zeroed copy; null on failure

// Prints the report banner through qdbg, checks the debug allocator's blocks,
// returns the live-allocation count.
int QMemoryReport(int mode = 0, const char* label = nullptr);
int QMemoryLiveCount();

// Debug allocator. Each block carries a header (links, size, serial, flags,
// source place) and the guards "HEAD" before and "TRAL" after the data.
enum : int {
  QMEM_ZERO = 0x1,      // zero the data
  QMEM_OBJECT = 0x2,    // allocated by an object operator (filled with 0xCC)
  QMEM_REPORTED = 0x8,  // already reported
};
enum : int { QMEM_MODE_KEEP_FREED = 0x4 };

void* Mqalloc(long bytes, const char* file, int line, int flags = 0);
void* Mqcalloc(long bytes, const char* file, int line);
char* Mqstrdup(const char* text, const char* file, int line);
void Mqfree(void* p, const char* file, int line);
void MqbreakAlloc(int serial);
void MqsetMode(int mode);
int MqgetMode();
void MqListAll();  // "ALL ALLOCATIONS"
void MqCheckUninitialized(const char* label);
long Mqlivebytes();
int Mqtotalmem();     // "Mqtotalmem NYI for VLD", -1
int Mqtotalallocs();  // "Mqtotalallocs NYI for VLD", -1
