/*
 * Holds the constant coefficient tables and answers, for a tyre model and a focused graph, which
 * table applies and what a given row of it contains. The public lookups all go through TableFor,
 * so the row count, the entry and the labels agree whenever they are asked with the same
 * arguments. Nothing is kept between calls: the selected row belongs to the caller, and Select
 * corrects it there when it does not fit the table.
 */
#include "coefficienttable.h"

#include <engine/vehicle/vtiremodel.h>

namespace {

// Longitudinal coefficients (slot 15 + row).
const Coefficient kLongitudinal[] = {
    {"b0", "Shape factor", "", 0, 2, 15},
    {"b1", "Load infl. on long. friction coeff (*1000)", "kN^-1", -25, 50, 16},
    {"b2", "Longitudinal friction coeff at load=0 (*1000)", "", 0, 3000, 17},
    {"b3", "Curvature factor of stiffness", "N/%/kN^2", -1, 2, 18},
    {"b4", "Change of stiffness with load at load = 0", "N/%/kN", 0, 500, 19},
    {"b5", "Change of progressivity of stiffness/load", "kN^-1", -1, 2, 20},
    {"b6", "Curvature change with load^2", "", -1, 2, 21},
    {"b7", "Curvature change with load", "", -1, 2, 22},
    {"b8", "Curvature at load=0", "", -1, 2, 23},
    {"b9", "Load influence on hor. shift", "%/kN", -1, 2, 24},
    {"b10", "Horizontal shift at load=0", "%", -1, 2, 25},
    {"b11", "Load influence on vertical shift", "N/kN", -1, 2, 26},
    {"b12", "Vertical shift at load=0", "N", -1, 2, 27},
};

// Lateral coefficients (slot = row).
const Coefficient kLateral[] = {
    {"a0", "Shape factor", "", 0, 2, 0},
    {"a1", "Load infl. on lat. friction coeff (*1000)", "kN^-1", -50, 100, 1},
    {"a2", "Lateral friction coeff at load=0 (*1000)", "", 0, 3000, 2},
    {"a3", "Maximum stiffness", "N/deg", 0, 3000, 3},
    {"a4", "Load at maximum stiffness", "kN", 0, 50, 4},
    {"a5", "Camber influence on stiffnes", "%/deg/100", -1, 2, 5},
    {"a6", "Curvature change with load", "", -2.5f, 5, 6},
    {"a7", "Curvature at load=0", "", -2.5f, 5, 7},
    {"a8", "Hor. shift because of camber", "deg/deg", -1, 2, 8},
    {"a9", "Load influence on horizontal shift", "deg/kN", -1, 2, 9},
    {"a10", "Horizontal shift at load=0", "deg", -1, 2, 10},
    {"a111", "Camber influence on vertical shift, load dependent", "N/deg/kN", -15, 30, 11},
    {"a112", "Camber influence on vertical shift", "N/deg/kN^2", -1, 2, 12},
    {"a12", "Load influence on vertical shift", "N/kN", -10, 20, 13},
    {"a13", "Vertical shift at load=0", "N", 0, 100, 14},
};

// Aligning-moment coefficients (slot 28 + row).
const Coefficient kAligning[] = {
    {"c0", "Shape factor", "", -2.5f, 5, 28},
    {"c1", "Load influence of peak value", "Nm/kN^2", -5, 10, 29},
    {"c2", "Load influence of peak value", "Nm/kN", -15, 30, 30},
    {"c3", "Curvature factor of stiffness", "m/deg/kN^2", -1.5f, 3, 31},
    {"c4", "Change of stiffness with load at load=0", "Nm/deg/kN", -10, 20, 32},
    {"c5", "Change of progressivity of stiffness/load", "kN^-1", -1, 2, 33},
    {"c6", "Camber influence on stiffness", "%/deg/100", -1, 2, 34},
    {"c7", "Curvature change with load^2", "", -1, 2, 35},
    {"c8", "", "", -7.5f, 15, 36},
    {"c9", "Curvature at load=0", "", -25, 50, 37},
    {"c10", "Camber influence on stiffness", "", -1, 2, 38},
    {"c11", "Camber influence on horizontal shift", "deg/deg", -0.5f, 1, 39},
    {"c12", "Load influence on horizontal shift", "deg/kN", -0.5f, 1, 40},
    {"c13", "Horizontal shift at load=0", "deg", -1, 2, 41},
    {"c14", "Camber influence on vertical shift", "Nm/deg/kN^2", -1, 2, 42},
    {"c15", "Camber influence on vertical shift", "Nm/deg/kN", -2.5f, 5, 43},
    {"c16", "Load influence on vertical shift", "Nm/kN", -1.5f, 3, 44},
    {"c17", "Vertical shift at load=0", "Nm", -2.5f, 5, 45},
};

// Magic Formula scaling factors. The rows are not in slot order: rows 18 to
// 20 are the last three slots (71..73), rows 21 to 27 the slots before them.
// The labels show the symbols' capitals; the tyre's own key names (and the
// exports) are lower case.
const Coefficient kScaling[] = {
    {"lfz0", "nominal (rated) load", "", 0, 2, 46},
    {"lcx", "Fx shape factor", "", 0, 2, 47},
    {"lmux", "Fx peak friction coefficient", "", 0, 2, 48},
    {"lex", "Fx curvature factor", "", 0, 2, 49},
    {"lKx", "Fx slip stiffness", "", 0, 2, 50},
    {"lHx", "Fx horizontal shift", "", 0, 2, 51},
    {"lVx", "Fx vertical shift", "", 0, 2, 52},
    {"lGax", "camber for Fx", "", 0, 2, 53},
    {"lcy", "Fy shape factor", "", 0, 2, 54},
    {"lmuy", "Fy peak friction coefficient", "", 0, 2, 55},
    {"ley", "Fy curvature factor", "", 0, 2, 56},
    {"lKy", "Fy cornering stiffness", "", 0, 2, 57},
    {"lHy", "Fy horizontal shift", "", 0, 2, 58},
    {"lVy", "Fy vertical shift", "", 0, 2, 59},
    {"lGay", "camber for Fy", "", 0, 2, 60},
    {"ltr", "peak of pneumatic trail", "", 0, 2, 61},
    {"lres", "offset of residual torque", "", 0, 2, 62},
    {"lgaz", "camber for Mz", "", 0, 2, 63},
    {"lmx", "overturning couple", "", 0, 2, 71},
    {"lvmx", "Mx vertical shift", "", 0, 2, 72},
    {"lmy", "rolling resistance torque", "", 0, 2, 73},
    {"lxal", "alpha influence on Fx (combined)", "", 0, 2, 64},
    {"lyka", "alpha influence on Fy (combined)", "", 0, 2, 65},
    {"lvyka", "kappa induced Fy (combined)", "", 0, 2, 66},
    {"ls", "moment arm of Fx (combined)", "", 0, 2, 67},
    {"lsgkp", "relaxation length of Fx", "", 0, 2, 68},
    {"lsgal", "relaxation length of Fy", "", 0, 2, 69},
    {"lgyr", "gyroscopic torque", "", 0, 2, 70},
};

// Ties the longest table to the choices on screen: a scaling row added without raising CHOICES
// would have no choice to select it, so the build stops here. The other tables are shorter (13, 15
// and 18 rows).
static_assert(sizeof(kScaling) / sizeof(kScaling[0]) == CoefficientTable::CHOICES);

// A view of one of the arrays above. It owns nothing, and the arrays live as long as the program,
// so it can be copied and returned freely.
struct Table {
  const Coefficient* rows;
  int count;
};

// N is deduced from the array itself, so count follows when a row is added or removed. A plain
// pointer does not compile here.
template <int N>
constexpr Table Of(const Coefficient (&rows)[N]) {
  return Table{rows, N};
}

// The model is tested before the focus: FOCUS_MZ gives 18 rows for a Pacejka 89 tyre, but 28 for
// another model. FOCUS_NONE, FOCUS_FX and values outside the enum all end in the longitudinal
// table.
Table TableFor(int model, int focus) {
  if (CoefficientTable::UsesScaleFactors(model)) return Of(kScaling);
  switch (focus) {
    case CoefficientTable::FOCUS_FY:
      return Of(kLateral);
    case CoefficientTable::FOCUS_MZ:
      return Of(kAligning);
    default:
      return Of(kLongitudinal);
  }
}

}  // namespace

// Every model number except MODEL_PACEJKA89 counts as a scaling-factor tyre, so a new model that
// reads the a, b and c sets needs its own test here.
bool CoefficientTable::UsesScaleFactors(int model) {
  return model != VTireModel::MODEL_PACEJKA89;
}

int CoefficientTable::RowCount(int model, int focus) {
  return TableFor(model, focus).count;
}

// A null row means row 0. For a Pacejka 89 tyre without focus, row 20 is limited to 12 and the
// result is b12 with slot 27. The reference points into a constant table and stays valid.
const Coefficient& CoefficientTable::Select(int model, int focus, int* row) {
  const Table t = TableFor(model, focus);
  int r = row ? *row : 0;
  // No table is empty, so count - 1 is never negative and the two limits cannot work against each
  // other.
  if (r >= t.count) r = t.count - 1;
  if (r < 0) r = 0;
  // Written back so that the caller's stored row names the entry it receives.
  if (row) *row = r;
  return t.rows[r];
}

// An index outside the table is not limited as in Select but gets the placeholder: with Pacejka 89
// and the Fy focus, choices 15 to 27 show "---".
const char* CoefficientTable::ChoiceLabel(int model, int focus, int i) {
  const Table t = TableFor(model, focus);
  return i >= 0 && i < t.count ? t.rows[i].name : NO_CHOICE;
}
