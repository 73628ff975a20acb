/*
 * Writes a plane's normal, distance and optional label to the debug output.
 */
#include <marl/dplane3.h>
#include <tessel/qdebug.h>

void DPlane3::DbgPrint(const char* name) const {
  qdbg("DPlane3: normal(%8.2f,%8.2f,%8.2f), distance %8.2f [%s]\n", normal.x, normal.y, normal.z, distance,
       name ? name : "");
}
