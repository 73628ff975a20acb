/*
 * Allocates a one-byte placeholder buffer on construction and frees it on destruction.
 */
#include <tessel/qdisplay.h>

QDisplay::QDisplay() : placeholder(new char[1]) {}

QDisplay::~QDisplay() {
  delete[] placeholder;
}
