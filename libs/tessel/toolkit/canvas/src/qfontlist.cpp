/*
 * Logs an error on construction; name lookups then give null, size lookups 0.
 */
#include <tessel/qdebug.h>
#include <tessel/qfontlist.h>

QFontList::QFontList() {
  qerr("QFontList ctor nyi on Win32/MacCarbon");
}

const char* QFontList::GetName(int /*index*/) const {
  return nullptr;
}

int QFontList::GetSize(int /*index*/) const {
  return 0;
}
