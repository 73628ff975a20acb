// CoefficientTable: which tyre coefficient each of the viewer's 28
// coefficient choices edits, with its description, unit and slider range.
//
// Pacejka 89/96 tyres (model 0) offer the coefficient set of the graph in
// focus: b0..b12 with no focus or the Fx focus, a0..a13 with the Fy focus,
// c0..c17 with the Mz focus. The Magic Formula tyres (models 1, 2 and 3)
// offer the 28 scaling factors whatever the focus: their evaluations read
// those and never the a, b and c sets, so editing an a, b or c slot there
// would change nothing on screen.
//
// Slots are those of VTireModel::GetCoefficient. Plain tables; any thread.
#pragma once

struct Coefficient {
  const char* name;  // the choice's label ("b3", "a111", "lKx")
  const char* description;
  const char* unit;  // "" when the coefficient has no unit
  float minimum;     // slider range: minimum .. minimum + span
  float span;
  int slot;  // VTireModel coefficient slot
};

class CoefficientTable {
 public:
  // Values of the focus: the graph that shows the coefficient information.
  enum Focus { FOCUS_NONE = 0, FOCUS_FX = 1, FOCUS_FY = 2, FOCUS_MZ = 3 };
  // Coefficient choices on screen.
  static constexpr int CHOICES = 28;
  // Label of a choice beyond the current table.
  static constexpr const char* NO_CHOICE = "---";

  // True for the tyre models whose choices are the scaling factors.
  static bool UsesScaleFactors(int model);
  // Rows of the table for that model and focus: 13 (b), 15 (a), 18 (c) or
  // 28 (scaling factors).
  static int RowCount(int model, int focus);
  // The entry of a row; a row past the table's last row (or below 0) is
  // limited to it and *row is updated.
  static const Coefficient& Select(int model, int focus, int* row);
  // The label of choice i (0..27): the row's name, or NO_CHOICE.
  static const char* ChoiceLabel(int model, int focus, int i);
};
