/*
 * Holds table fields, each a name and a value text, and columns that refer to fields by index.
 * Since a column stores only the index, a value set later shows in columns added earlier. The
 * column getters share ColumnField for their range checks.
 */
#include <tessel/qtabler.h>

#include <tessel/qdebug.h>

QTabler::QTabler() : fieldCount(0), column{}, columnCount(0), startX(0) {}

int QTabler::AddField(const char* name) {
  if (fieldCount >= MAX_FIELDS) {
    qwarn("QTabler:AddField(); out of space");
    return 0;
  }
  field[fieldCount].name = name ? name : "";
  return fieldCount++;
}

void QTabler::SetFieldValue(int index, const char* text) {
  // The limit is MAX_FIELDS, not fieldCount, so a value may be set before its field is added;
  // AddField writes only the name.
  if (index < 0 || index >= MAX_FIELDS) {
    qwarn("QTabler:SetFieldValue(%d) out of range", index);
    return;
  }
  field[index].value = text ? text : "";
}

const char* QTabler::GetFieldValue(int index) const {
  if (index < 0 || index >= MAX_FIELDS) {
    qwarn("QTabler:GetFieldValue(%d) out of range", index);
    return "";
  }
  return field[index].value.cstr();
}

void QTabler::AddColumn(int fieldIndex, int width) {
  if (columnCount >= MAX_COLUMNS) {
    qwarn("QTabler:AddColumn(); out of space");
    return;
  }
  Column& c = column[columnCount];
  c.field = fieldIndex;
  c.width = width;
  // Each column starts where the one before ends: from startX 0, widths 50 and 30 put a third
  // column at 80.
  c.x = columnCount == 0 ? startX : column[columnCount - 1].x + column[columnCount - 1].width;
  columnCount++;
}

int QTabler::GetColumnX(int i) const {
  if (i < 0 || i >= columnCount) {
    qwarn("QTabler:GetColumnX(%d) out of range", i);
    return 0;
  }
  return column[i].x;
}

// False means a bad column number, which the getters pass on as null, unlike the empty text for a
// column without a valid field.
bool QTabler::ColumnField(int i, const char* what, const Field** f) const {
  *f = nullptr;
  if (i < 0 || i >= columnCount) {
    qwarn("QTabler:GetColumn%s(%d) out of range", what, i);
    return false;
  }
  // A column may name a field index that was never handed out: it shows
  // the empty text.
  const int k = column[i].field;
  if (k >= 0 && k < MAX_FIELDS) *f = &field[k];
  return true;
}

const char* QTabler::GetColumnValue(int i) const {
  const Field* f;
  if (!ColumnField(i, "Value", &f)) return nullptr;
  return f ? f->value.cstr() : "";
}

const char* QTabler::GetColumnName(int i) const {
  const Field* f;
  if (!ColumnField(i, "Name", &f)) return nullptr;
  return f ? f->name.cstr() : "";
}
