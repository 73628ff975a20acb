/*
 * Writes a vector's components and optional label to the debug output.
 */
#include <marl/dvector3.h>
#include <tessel/qdebug.h>

void DVector3::DbgPrint(const char* name) const {
  qdbg("( %.3f, %.3f, %.3f ) [%s]\n", x, y, z, name ? name : "");
}
