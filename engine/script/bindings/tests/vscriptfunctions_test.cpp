/*
 * Checks the engine's script functions at three stages: how the table describes an id, how a
 * manager registers it, and which id the compiler picks for a call in source. The descriptions
 * come first because registration depends on them: an id without one is reported and skipped.
 * Patterns need not be unique, so the last test compiles real scripts and reads the listing to see
 * that operand types decide between functions of the same pattern. Each test builds its own
 * objects, and none relies on another having run.
 */
#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscriptexfuncinterpreter.h>
#include <engine/script/vscriptenginetypes.h>
#include <engine/script/vscriptfunctions.h>
#include <engine/script/vscriptmanager.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include "support/scriptasm.h"
#include "support/scriptbindrig.h"

namespace {

// Turns a parameter list into one text, so a row can state it as a literal and a mismatch prints
// readably: two parameters {10003, 2} give "10003x2,10003x2", an empty list gives "".
std::string Types(const std::vector<QScriptTypeSize>& v) {
  std::string s;
  for (const QScriptTypeSize& t : v)
    s += (s.empty() ? "" : ",") + std::to_string(t.type) + "x" + std::to_string(t.size);
  return s;
}

}  // namespace

TEST(VScriptFunctions, DescriptionsAsTheTableGivesThem) {
  // Type ids from 10002 to 10004 are float, int and string, and 10001 marks a function without a
  // result. Small ids are engine types, such as 1 for pbody and 2 for vcar. A size of 0 is a
  // single value, so "10002x4" is float[4] and "2x0" one car.
  const struct {
    int id;
    const char* pattern;
    const char* params;
    int result, resultSize;
    const char* comment;
  } rows[] = {
      {1, "get.pbody.id.$", "10003x0", 1, 0, "Returns physics body with given unique ID'"},
      {2, "get.$.pos", "1x0", 10002, 3, "Returns current coordinates of physics-body"},
      {1003, "get.car.$", "10003x0", 2, 0, "Returns car by given index."},
      {1051, "get.$.pos", "2x0", 10002, 3, "Returns position for given car."},
      {1052, "get.$.rot", "2x0", 10002, 4, "Returns rotation for given car."},
      {1057, "get.$.gear", "2x0", 10003, 0,
       "Returns current gear for given car. 0=Neutral, 1=Reverse, 2=1st,..."},
      {1072, "get.generic.model.$.of.$", "10003x0,2x0", 6, 0, "Get generic model of car."},
      {1073, "set.$.position.$", "6x0,10002x3", 10001, 0, "Set generic model position offset."},
      {1205, "set.$.AI.$", "2x0,10003x0", 10001, 0, "Sets AI of given car."},
      {1308, "get.$.wheel.$.surface", "2x0,10003x0", 10003, 0,
       "Returns surfacetype under indexed wheel of given car."},
      {2002, "command.$.do.$", "3x0,10004x0", 10001, 0, "Sends command to give movable."},
      {3001, "wait.$", "10003x0", 10001, 0, "Script waits for a given amount of time (milliseconds)."},
      {3002, "resolution", "", 10003, 2, "Returns resolution."},
      {3004, "set.color.$", "10002x4", 10001, 0, "Set paint-color (for painting text for example)."},
      {3019, "timeline.$.pos", "10003x0", 10002, 3,
       "Returns coordinates of given time-line (\"from\" coordinates)."},
      {3024, "paint.$.at.$.size.$", "5x0,10003x2,10003x2", 10001, 0,
       "Draws a bitmap texture with x and y of parameter 1, and wid and height of parameter 2."},
      {3025, "create.tex.$", "10004x0", 5, 0, "Creates texture from string and returns texture object."},
      {4001, "get.node.$", "10004x0", 4, 0,
       "Get node with given name (is usually trackdir+\"/\"+doffilename)."},
      {5001, "scale.motion.$", "10002x0", 10001, 0, "Scale motion."},
  };
  for (const auto& r : rows) {
    qstring pattern, comment;
    QScriptTypeSize result;
    std::vector<QScriptTypeSize> params;
    // Stops the test at the first unknown id, since the values compared below would then describe
    // nothing.
    ASSERT_TRUE(VScriptDescribeFunction(r.id, &pattern, &result, &params, &comment)) << r.id;
    EXPECT_EQ(pattern, r.pattern);
    EXPECT_EQ(Types(params), r.params) << r.id;
    EXPECT_EQ(result.type, r.result) << r.id;
    EXPECT_EQ(result.size, r.resultSize) << r.id;
    EXPECT_EQ(comment, r.comment);
  }
  // 79 ids, by family.
  const std::vector<int>& ids = VScriptFunctionIds();
  ASSERT_EQ(ids.size(), 79u);
  int families[10] = {};
  for (int id : ids) {
    // The first bound that fits wins: 1073 is past 1004 but not past 1075, so it counts in slot 2.
    // An id added beyond its family's bound falls into the next slot (1076 would land in slot 3),
    // so the bound has to move along with the expected counts.
    const int f = id <= 3      ? 0
                  : id <= 1004 ? 1
                  : id <= 1075 ? 2
                  : id <= 1206 ? 3
                  : id <= 1308 ? 4
                  : id <= 2002 ? 5
                  : id <= 3027 ? 6
                  : id <= 4003 ? 7
                               : 8;
    families[f]++;
  }
  // The nine counts add up to the 79 ids checked above; the tenth slot is not used.
  EXPECT_EQ((std::vector<int>(families, families + 9)), (std::vector<int>{3, 4, 25, 6, 8, 2, 27, 3, 1}));
}

TEST(VScriptFunctions, UnknownIdsAnswerFalseAndEmpty) {
  // These ids lie outside the families or in gaps between them: 4 follows the last body function,
  // 1076 and 3028 come just after the bounds used above.
  for (int id : {0, 4, 1000, 1076, 1300, 3028, 6000}) {
    // The outputs start with leftover values to show what a failed lookup does to them: pattern
    // and parameters are emptied and the result is set to 10001 with size 0, but the comment is
    // not touched. Callers that reuse a comment variable must therefore check the return value.
    qstring pattern = "x", comment = "kept";
    QScriptTypeSize result{5, 5};
    std::vector<QScriptTypeSize> params{{1, 1}};
    EXPECT_FALSE(VScriptDescribeFunction(id, &pattern, &result, &params, &comment)) << id;
    EXPECT_EQ(pattern, "");
    EXPECT_TRUE(params.empty());
    EXPECT_EQ(result.type, 10001);
    EXPECT_EQ(result.size, 0);
    EXPECT_EQ(comment, "kept");
  }
  QScriptExFuncInterpreter functions(false);
  ReportCapture rc;
  // A missing description is no hard stop: the call reports it and adds nothing to the
  // interpreter.
  VScriptRegisterFunction(&functions, 1076, nullptr);
  EXPECT_TRUE(rc.Reported("Function with id 1076 has no description (skipping). "));
  EXPECT_TRUE(functions.Functions().empty());
}

TEST(VScriptFunctions, EveryIdIsRegisteredWithItsCallback) {
  ScriptBindRig rig;
  for (int id : VScriptFunctionIds()) {
    EXPECT_NE(rig.mgr.GetFunctions()->Get(id), nullptr) << id;
    EXPECT_NE(rig.mgr.GetCallbacks()->Find(id), nullptr) << id;
  }
  // Single results are registered with size 1 (runs with their size).
  EXPECT_EQ(rig.mgr.GetFunctions()->GetResultSize(1055), 1);
  // Array results keep the size from their description.
  EXPECT_EQ(rig.mgr.GetFunctions()->GetResultSize(1054), 3);
  EXPECT_EQ(rig.mgr.GetFunctions()->GetResultType(3009), 10001);
  // Both functions share this pattern, one for a pbody and one for a vcar. The lookup by name
  // returns both ids, so a caller still has to choose by parameter type.
  EXPECT_EQ(rig.mgr.GetFunctions()->FindByName(qstring("get.$.pos")), (std::vector<int>{2, 1051}));
}

TEST(VScriptFunctions, CallsCompileByOperandTypeAndWaitInterrupts) {
  ScriptBindRig rig;
  // The first two sources make the same call and differ only in the declared type of the operand,
  // which selects 2 or 1051. The line break after the id matters: without it "extfunc 2" would
  // also match a longer id such as 2002. For wait, the expected text spans three lines, so the
  // interrupt must follow the call directly.
  const struct {
    const char* source;
    const char* expect;  // a line of the listing
  } cases[] = {
      {"pbody $b\nfloat $p[3] = get $b pos\n", "extfunc 2\n"},
      {"vcar $c\nfloat $p[3] = get $c pos\n", "extfunc 1051\n"},
      {"vcar $c\nfloat $w[3] = get $c rotvelocity\n", "extfunc 1054\n"},
      {"vcar $c\nset $c AI 1\n", "extfunc 1205\n"},
      {"wait 500\n", "pushconst int 500\nextfunc 3001\ninterrupt\n"},
  };
  for (const auto& c : cases) {
    const std::string path = rig.Build(c.source);
    // Build gives an empty path when the source does not compile, and the compiler's message then
    // explains the failure.
    ASSERT_FALSE(path.empty()) << c.source << rig.mgr.GetCompileMessage().cstr();
    const std::string listing = scriptasm::Disassemble(testkit::ReadFileBytes(path));
    EXPECT_NE(listing.find(c.expect), std::string::npos) << c.source << listing;
  }
}
