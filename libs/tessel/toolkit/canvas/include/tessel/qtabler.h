// QTabler: up to 20 named text fields and up to 20 columns that each show
// one field, laid out side by side from a start x. Draws nothing itself:
// callers take the positions and texts and draw them on a canvas.
#pragma once

#include <cstdint>

#include <tessel/qstring.h>

class QTabler {
 public:
  static constexpr int MAX_FIELDS = 20;
  static constexpr int MAX_COLUMNS = 20;

  QTabler();
  void SetStartX(int x) { startX = x; }

  // Returns the new field's index; 0 (with a report) when all are taken.
  int AddField(const char* name);
  void SetFieldValue(int index, const char* text);
  const char* GetFieldValue(int index) const;
  int GetFieldCount() const { return fieldCount; }

  void AddColumn(int fieldIndex, int width);
  int GetColumnCount() const { return columnCount; }
  int GetColumnX(int i) const;
  // Texts of the field shown in column i; null (with a report) out of range.
  const char* GetColumnValue(int i) const;
  const char* GetColumnName(int i) const;

 private:
  struct Field {
    qstring name, value;
  };
  struct Column {
    int32_t width;  // the column's width; the next column starts after it
    int32_t field;
    int32_t x;
  };
  // The field shown in column i; false (reported as GetColumn<what>) when
  // i is out of range. *f is null for a field index never handed out.
  bool ColumnField(int i, const char* what, const Field** f) const;

  Field field[MAX_FIELDS];
  int32_t fieldCount;
  Column column[MAX_COLUMNS];
  int32_t columnCount;
  int32_t startX;
};
