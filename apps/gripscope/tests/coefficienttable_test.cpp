// The coefficient choices: which slot each row edits, its labels, units and
// slider ranges per tyre model and focus, and the limits of the rows.
#include "coefficienttable.h"

#include <string>

#include <engine/vehicle/vtiremodel.h>
#include <gtest/gtest.h>

namespace {

// With kP89 the focus picks the a, b or c rows; with kMF52 the focuses tried here give the same 28
// scaling-factor rows.
constexpr int kP89 = VTireModel::MODEL_PACEJKA89;
constexpr int kMF52 = VTireModel::MODEL_MF52;

TEST(CoefficientTable, RowsPerModelAndFocus) {
  struct Case {
    int model, focus, rows;
    const char *first, *last;
    // In the a, b and c sets the slots run with the rows: b0 is slot 15, so b12 in row 12 is slot
    // 15 + 12 = 27. The scaling factors break this: their last row, 27, has slot 70 and not 46 +
    // 27 = 73, because rows 18 to 20 take slots 71 to 73.
    int firstSlot, lastSlot;
  } cases[] = {
      {kP89, CoefficientTable::FOCUS_NONE, 13, "b0", "b12", 15, 27},
      {kP89, CoefficientTable::FOCUS_FX, 13, "b0", "b12", 15, 27},
      {kP89, CoefficientTable::FOCUS_FY, 15, "a0", "a13", 0, 14},
      {kP89, CoefficientTable::FOCUS_MZ, 18, "c0", "c17", 28, 45},
      {kMF52, CoefficientTable::FOCUS_NONE, 28, "lfz0", "lgyr", 46, 70},
      {kMF52, CoefficientTable::FOCUS_MZ, 28, "lfz0", "lgyr", 46, 70},
      // Pacejka 2006 and Magic Formula 6.1 read the scaling factors, never
      // the a, b and c sets: they get the scaling-factor choices.
      {VTireModel::MODEL_PACEJKA2006, CoefficientTable::FOCUS_FY, 28, "lfz0", "lgyr", 46, 70},
      {VTireModel::MODEL_MF61, CoefficientTable::FOCUS_FX, 28, "lfz0", "lgyr", 46, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + "/" + std::to_string(c.focus));
    EXPECT_EQ(CoefficientTable::RowCount(c.model, c.focus), c.rows);
    // Select reads the row through the pointer and writes the limited row back, so it needs a
    // variable, set anew before each call.
    int row = 0;
    const Coefficient& first = CoefficientTable::Select(c.model, c.focus, &row);
    EXPECT_STREQ(first.name, c.first);
    EXPECT_EQ(first.slot, c.firstSlot);
    row = c.rows - 1;
    const Coefficient& last = CoefficientTable::Select(c.model, c.focus, &row);
    // The last valid row must come back unchanged; a limit one too low would show here.
    EXPECT_EQ(row, c.rows - 1);
    EXPECT_STREQ(last.name, c.last);
    EXPECT_EQ(last.slot, c.lastSlot);
    // The labels of the choices: the rows, then "---".
    for (int i = 0; i < CoefficientTable::CHOICES; i++) {
      // A copy, so that Select can't change the loop counter.
      int r = i;
      const std::string label = CoefficientTable::ChoiceLabel(c.model, c.focus, i);
      // Select may be asked only for real rows here: for 13 rows, choice 13 would be limited to
      // row 12 and give "b12", while its label must be "---".
      if (i < c.rows)
        EXPECT_EQ(label, CoefficientTable::Select(c.model, c.focus, &r).name);
      else
        EXPECT_EQ(label, "---");
    }
  }
}

TEST(CoefficientTable, RowsBeyondTheTableAreLimitedToItsLastRow) {
  // Focus Fx with the 20th choice: b12, and the row becomes 12.
  int row = 19;
  EXPECT_STREQ(CoefficientTable::Select(kP89, CoefficientTable::FOCUS_FX, &row).name, "b12");
  EXPECT_EQ(row, 12);
  // Row 27 is the last of the 28 scaling factors, but lies beyond the 15 rows of Fy and the 18 of
  // Mz.
  row = 27;
  EXPECT_STREQ(CoefficientTable::Select(kP89, CoefficientTable::FOCUS_FY, &row).name, "a13");
  EXPECT_EQ(row, 14);
  row = 27;
  EXPECT_STREQ(CoefficientTable::Select(kP89, CoefficientTable::FOCUS_MZ, &row).name, "c17");
  EXPECT_EQ(row, 17);
  // The lower limit: a negative row becomes 0 instead of reading before the table.
  row = -3;
  EXPECT_STREQ(CoefficientTable::Select(kP89, CoefficientTable::FOCUS_MZ, &row).name, "c0");
  EXPECT_EQ(row, 0);
}

TEST(CoefficientTable, PacejkaRowsCarryTheirDescriptionsUnitsAndRanges) {
  struct Case {
    // The focus is a plain number here: 0 and 1 give the b rows, 2 the a rows, 3 the c rows.
    int focus, row;
    const char *name, *description, *unit;
    // The span is the width of the range, not its upper end: b1 with -25 and 50 runs from -25 to
    // 25.
    float minimum, span;
    // The slot follows the row, not the number in the name: a111 and a112 take slots 11 and 12,
    // which moves a12 to slot 13 and a13 to slot 14.
    int slot;
  } cases[] = {
      {0, 0, "b0", "Shape factor", "", 0, 2, 15},
      {0, 1, "b1", "Load infl. on long. friction coeff (*1000)", "kN^-1", -25, 50, 16},
      {1, 2, "b2", "Longitudinal friction coeff at load=0 (*1000)", "", 0, 3000, 17},
      {1, 4, "b4", "Change of stiffness with load at load = 0", "N/%/kN", 0, 500, 19},
      {1, 12, "b12", "Vertical shift at load=0", "N", -1, 2, 27},
      {2, 0, "a0", "Shape factor", "", 0, 2, 0},
      {2, 3, "a3", "Maximum stiffness", "N/deg", 0, 3000, 3},
      {2, 6, "a6", "Curvature change with load", "", -2.5f, 5, 6},
      {2, 11, "a111", "Camber influence on vertical shift, load dependent", "N/deg/kN", -15, 30, 11},
      {2, 12, "a112", "Camber influence on vertical shift", "N/deg/kN^2", -1, 2, 12},
      {2, 13, "a12", "Load influence on vertical shift", "N/kN", -10, 20, 13},
      {2, 14, "a13", "Vertical shift at load=0", "N", 0, 100, 14},
      {3, 3, "c3", "Curvature factor of stiffness", "m/deg/kN^2", -1.5f, 3, 31},
      {3, 8, "c8", "", "", -7.5f, 15, 36},
      {3, 9, "c9", "Curvature at load=0", "", -25, 50, 37},
      {3, 11, "c11", "Camber influence on horizontal shift", "deg/deg", -0.5f, 1, 39},
      {3, 17, "c17", "Vertical shift at load=0", "Nm", -2.5f, 5, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int row = c.row;
    const Coefficient& e = CoefficientTable::Select(kP89, c.focus, &row);
    EXPECT_STREQ(e.name, c.name);
    // Row c8 has neither description nor unit. Both must be empty strings, since EXPECT_STREQ
    // tells a null pointer from "".
    EXPECT_STREQ(e.description, c.description);
    EXPECT_STREQ(e.unit, c.unit);
    EXPECT_FLOAT_EQ(e.minimum, c.minimum);
    EXPECT_FLOAT_EQ(e.span, c.span);
    EXPECT_EQ(e.slot, c.slot);
    // The name is the tyre's key name of the slot.
    EXPECT_STREQ(VTireModel::GetCoefficientName(e.slot), c.name);
  }
}

TEST(CoefficientTable, ScalingFactorRowsMapToTheirSlots) {
  // Rows 0..17 are slots 46..63; rows 18..20 the last three slots; rows
  // 21..27 the slots between. Labels show capitals, key names do not.
  const char* labels[28] = {"lfz0", "lcx",  "lmux", "lex",   "lKx",  "lHx",   "lVx",   "lGax", "lcy", "lmuy",
                            "ley",  "lKy",  "lHy",  "lVy",   "lGay", "ltr",   "lres",  "lgaz", "lmx", "lvmx",
                            "lmy",  "lxal", "lyka", "lvyka", "ls",   "lsgkp", "lsgal", "lgyr"};
  // Each slot from 46 to 73 appears once. The order jumps twice: row 17 is slot 63, row 18 is 71,
  // and row 21 goes back to 64.
  const int slots[28] = {46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59,
                         60, 61, 62, 63, 71, 72, 73, 64, 65, 66, 67, 68, 69, 70};
  for (int r = 0; r < 28; r++) {
    SCOPED_TRACE(r);
    int row = r;
    const Coefficient& e = CoefficientTable::Select(kMF52, CoefficientTable::FOCUS_FY, &row);
    EXPECT_STREQ(e.name, labels[r]);
    EXPECT_EQ(e.slot, slots[r]);
    EXPECT_STREQ(e.unit, "");
    EXPECT_FLOAT_EQ(e.minimum, 0.0f);
    // From 0 to 2, a factor of 1, which leaves its quantity unscaled, sits in the middle of the
    // slider.
    EXPECT_FLOAT_EQ(e.span, 2.0f);
    // Same symbol as the key name, apart from letter case.
    std::string key = VTireModel::GetCoefficientName(e.slot), label = e.name;
    // The cast matters because std::tolower is undefined for negative char values. Only the label
    // is lowered ("lKx" to "lkx"), so a capital in a key name fails the comparison.
    for (char& ch : label) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(key, label);
  }
  int row = 4;
  EXPECT_STREQ(CoefficientTable::Select(kMF52, 0, &row).description, "Fx slip stiffness");
  // Row 18 is the first one out of slot order; a lookup by 46 + row would give the text of slot
  // 64.
  row = 18;
  EXPECT_STREQ(CoefficientTable::Select(kMF52, 0, &row).description, "overturning couple");
  row = 27;
  EXPECT_STREQ(CoefficientTable::Select(kMF52, 0, &row).description, "gyroscopic torque");
}

}  // namespace
