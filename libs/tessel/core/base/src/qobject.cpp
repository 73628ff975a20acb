/*
 * Gives an object an optional heap-allocated name, owned by the object and freed with it, and
 * sends its debug and report text through qdbg.
 */
#include <tessel/qobject.h>

#include <tessel/qalloc.h>
#include <tessel/qdebug.h>

QObject::QObject() : name(nullptr) {}

QObject::~QObject() {
  if (name) qfree(name);
}

void QObject::DbgPrint() const {
  qdbg("@%p %s (class %s)\n", static_cast<const void*>(this), GetName(), ClassName());
}

const char* QObject::GetName() const {
  return name ? name : "<unnamed_QObject>";
}

void QObject::SetName(const char* n) {
  // Copying before the old name is freed lets a caller pass in this object's own GetName() result.
  char* copy = qstrdup(n ? n : "<null-named>");
  if (name) qfree(name);
  name = copy;
}

void QObjectReport(const char* label) {
  qdbg("### QObject report (%s) - QDBG_KEEP_OBJECT_LIST is not on in qobject ###\n", label ? label : "-");
}

void QObjectReportNew(const char* label) {
  qdbg("### New QObjects (%s) ###\n", label ? label : "-");
  qdbg("QDBG_KEEP_OBJECT_LIST is not on in qobject, so new QObjects can't be listed.\n");
}
