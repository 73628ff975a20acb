/*
 * Prints a box's corners as debug text; a null name prints empty brackets.
 */
#include <marl/dbox.h>
#include <tessel/qdebug.h>

void DBox::DbgPrint(const char* name) const {
  qdbg("Box (%.2f,%.2f,%.2f)-(%.2f,%.2f,%.2f) [%s]\n", min.x, min.y, min.z, max.x, max.y, max.z,
       name ? name : "");
}
