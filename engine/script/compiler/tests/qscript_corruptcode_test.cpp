// Compiled scripts are outside input: a file damaged anywhere (a word
// changed, the file cut short) never crashes the machine, and every run it
// stops says why, in the words of its one report ("Runtime error at code
// position <n> (op '<op>'): <why>.").
#include <engine/script/qscriptcodereader.h>

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "support/compilerig.h"
#include "support/scriptasm.h"

namespace {

// Sources with every kind of instruction the compiler writes: numbers,
// texts, arrays by index and swizzle, functions and their frames, loops,
// files, the test functions and shared variables.
const char* const kSources[] = {
    "int $i = 0\nfloat $f = 1.5\nwhile $i < 4 do $i++ { $f = $f * 2 + $i }\nkeep $f\n",
    "string $s = \"ab\"\nint $n = 3\n$s = ($s + $n) + 2.5\nkeep length $s\nkeep substring $s 1 3\n"
    "if $s == \"x\" { keep 1 } else if $n > 2 { keep 2 } else { keep 3 }\n",
    "float $v[3] = float[3]{1, 2, 3}\nint $k = 1\n$v[$k] = $v.z + $v[$k + 1]\nkeep2 $v.xy\nint $w[2]\n"
    "$w = 4\nkeep $w[$k] * 2\n",
    "func int fact(int $n) {\n  if $n < 2 { return 1 }\n  return $n * fact($n - 1)\n}\n"
    "func float[2] pair(float $a) { return float[2]{$a, $a + 1} }\nkeep fact(5)\nkeep2 pair(2.5)\n",
    "shared int $lap\nshared string $name = \"car\"\n$lap = $lap + 1\nfile $f\nopen $f at \"x.txt\"\n"
    "write $name in $f\nkeep twice $lap\nkeep !$lap or 1 and 0\ninterrupt\nkeep sqrt 2\n",
};

// The words a damaged file holds in place of one of its own: opcodes,
// operands of every kind, types, and words no instruction has.
const int32_t kWords[] = {0,     1,     2,     3,     5,    7,    11,    13,    15,      16,
                          17,    18,    19,    20,    21,   22,   23,    24,    25,      26,
                          27,    28,    29,    30,    31,   32,   -1,    -100,  10001,   10002,
                          10003, 10004, 10005, 10006, 9001, 9004, 12345, 65536, 1 << 30, -(1 << 30)};

// Whether every runtime error the reports hold says why.
bool EveryStopSaysWhy(const ReportCapture& reports, std::string* bad) {
  for (const std::string& w : reports.Warnings()) {
    if (w.find("Runtime error at code position") == std::string::npos) continue;
    const size_t op = w.find(" (op '");
    const size_t close = op == std::string::npos ? op : w.find("')", op + 6);
    if (close == std::string::npos || w.compare(close + 2, 2, ": ") != 0 || w.size() < close + 6) {
      *bad = w;
      return false;
    }
  }
  return true;
}

}  // namespace

TEST(QScriptVirtualMachine_DamagedCode, EveryStopSaysWhy) {
  testkit::TempDir dir(true);
  int runs = 0, stops = 0;
  for (const char* source : kSources) {
    CompileRig rig;
    ASSERT_TRUE(rig.Compile(source)) << source << "\n" << rig.Messages();
    const bool interrupts = std::string(source).find("interrupt") != std::string::npos;
    ASSERT_EQ(rig.CompileAndRun(source), interrupts ? QSCRIPT_INTERRUPTED : QSCRIPT_FINISHED) << source;
    const std::vector<uint8_t> good = rig.code;
    const size_t start = static_cast<size_t>(rig.vm.GetCodeStart());
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t at = start; at + 4 <= good.size(); at += 4)
      for (int32_t w : kWords) {
        std::vector<uint8_t> d = good;
        for (int b = 0; b < 4; b++)
          d[at + static_cast<size_t>(b)] = static_cast<uint8_t>(uint32_t(w) >> (8 * b));
        damaged.push_back(std::move(d));
      }
    for (size_t cut = start; cut < good.size(); cut += 3)
      damaged.emplace_back(good.begin(), good.begin() + cut);
    for (const std::vector<uint8_t>& d : damaged) {
      ReportCapture reports;
      if (rig.vm.LoadMemory("damaged.vcx", d.data(), d.size()) != QSCRIPT_LOADED) continue;
      rig.vm.SetStepLimit(3000);
      int result = QSCRIPT_INTERRUPTED;
      for (int pass = 0; pass < 3 && result == QSCRIPT_INTERRUPTED; pass++) result = rig.vm.Run();
      runs++;
      if (result != QSCRIPT_RUNTIME_ERROR) continue;
      stops++;
      std::string bad;
      ASSERT_TRUE(EveryStopSaysWhy(reports, &bad)) << source << "\n" << bad;
      EXPECT_EQ(reports.Count("Runtime error at code position"), 1) << reports.All();
    }
  }
  // Most damage stops the run; every one of those said why.
  EXPECT_GT(stops, runs / 3) << stops << " of " << runs;
}

namespace {

// A script with one of most instructions, and one whose function declares
// 500 ints a call.
const char* const kPlain =
    "int $v[3]\nint $i = 1\nint $a = 2\nint $b = 3\nkeep $v[$i]\nkeep $a + $b\nstring $s = \"x\" + $a\n"
    "keep $s\nfloat $f = $a\nkeep sqrt $a\n$v[$i] = 5\nint $n = 0\nwhile $n < 500 do $n++ { $n + 1 }\n"
    "file $g\nkeep $b\n";
const char* const kDeep =
    "func int deep(int $n) {\n  int $p[100]\n  int $q[100]\n  int $r[100]\n  int $s[100]\n  int $t[100]\n"
    "  if $n < 1 { return 0 }\n  return deep($n - 1)\n}\nkeep deep(3)\n";

constexpr int32_t kAny = INT32_MIN;
constexpr int32_t kText = INT32_MIN + 1;  // match: a "pushconst" of a text
constexpr int kLast = -1;                 // nth: the last one
constexpr int kCut = -1;                  // the file ends at the instruction's byte + value
constexpr int kHalf = -2;                 // the 16-bit length of a string constant := value

// One way of damaging a compiled file: the nth instruction of an opcode
// (a "pushconst" of the int match, or an instruction whose id operand is
// match), then rel instructions on, gets value in its word (0 the opcode,
// then the operands; a constant follows them). The loop's jump back is the
// last "goto" (index checks jump too).
struct Damage {
  const char* what;
  const char* source;
  int opcode;
  int32_t match;
  int nth;
  int rel;
  int word;
  int32_t value;
  const char* report;  // "(op '<name>'): <why>"
};

const Damage kDamages[] = {
    {"an undefined opcode", kPlain, QSCRIPT_OP_POP, kAny, 0, 0, 0, 99, "(op 'undefined'): undefined opcode"},
    {"opcode 31, which no file holds", kPlain, QSCRIPT_OP_POP, kAny, 0, 0, 0, 31,
     "(op 'undefined'): undefined opcode"},
    {"a jump before the code", kPlain, QSCRIPT_OP_GOTO, kAny, kLast, -2, 2, 4,
     "(op 'goto'): jump target outside the code"},
    {"a jump past the end", kPlain, QSCRIPT_OP_GOTO, kAny, kLast, -2, 2, 100000,
     "(op 'goto'): jump target outside the code"},
    {"a jump target that is no int", kPlain, QSCRIPT_OP_GOTO, kAny, kLast, -2, 1, QSCRIPT_TYPE_FLOAT,
     "(op 'goto'): offset, depth or target is not an int"},
    {"the operand stack overflowing", kPlain, QSCRIPT_OP_POP, kAny, kLast - 1, 0, 0, QSCRIPT_OP_COPY_TOP,
     "): the operand stack is full (calls or expressions nested too deeply)"},
    {"an operator short of a value", kPlain, QSCRIPT_OP_ASSIGN, kAny, 0, 0, 0, QSCRIPT_OP_CONVERT,
     "(op '-'): an operator needs two values"},
    {"the variable stack overflowing", kDeep, QSCRIPT_OP_PUSHCONST, 3, 0, 0, 2, 100000,
     "(op 'addvar'): the variable stack is full"},
    {"an index past its array", kPlain, QSCRIPT_OP_PUSHCONST, 1, 0, 0, 2, 7,
     "(op 'check index'): index 7 is outside the array of 3 elements (0 to 2)"},
    {"an index below its array", kPlain, QSCRIPT_OP_PUSHCONST, 1, 0, 0, 2, -1,
     "(op 'check index'): index -1 is outside the array of 3 elements (0 to 2)"},
    {"a variable that is not there", kPlain, QSCRIPT_OP_PUSHVAR, 4, 0, 0, 2, 77,
     "(op 'pushvar val'): no variable of that id and type"},
    {"a variable read as another type", kPlain, QSCRIPT_OP_PUSHVAR, 4, 0, 0, 1, QSCRIPT_TYPE_FLOAT,
     "(op 'pushvar val'): no variable of that id and type"},
    {"a type the machine does not know", kPlain, QSCRIPT_OP_PUSHVAR, 4, 0, 0, 1, 12345,
     "(op 'pushvar val'): type not registered"},
    {"a copy from below the stack", kPlain, QSCRIPT_OP_COPY_AT, kAny, 0, -1, 2, 40,
     "(op 'Copy offset'): depth below the bottom of the stack"},
    {"a removal from below the stack", kPlain, QSCRIPT_OP_POP_AT, kAny, 0, -1, 2, 40,
     "(op 'pop stack offset'): depth below the bottom of the stack"},
    {"an external function that is not there", kPlain, QSCRIPT_OP_EXTFUNC, kAny, 0, 0, 1, 4242,
     "(op 'extfunc'): no such external function"},
    {"an external function given what it does not take", kPlain, QSCRIPT_OP_EXTFUNC, kAny, 2, 0, 1,
     CompileRig::KEEP2, "(op 'extfunc'): the external function 9004 refused its arguments"},
    {"an operator on types it does not take", kPlain, QSCRIPT_OP_ADD, kAny, 1, 0, 0, QSCRIPT_OP_SUB,
     "(op '-'): '-' does not take string on its left and int on its right"},
    {"a conversion to a type that has none", kPlain, QSCRIPT_OP_CONVERT, kAny, 0, 0, 1, QSCRIPT_TYPE_FILE,
     "(op 'convert'): a value of type int does not convert to file"},
    {"a store into another type", kPlain, QSCRIPT_OP_ASSIGN, 6, 0, 0, 1, QSCRIPT_TYPE_FILE,
     "(op '='): a value of type string cannot be stored in a variable of type file"},
    {"a section that does not exist", kPlain, QSCRIPT_OP_ADDVAR, kAny, 0, 0, 3, 7,
     "(op 'addvar'): no such variable section"},
    {"a file shared", kPlain, QSCRIPT_OP_ADDVAR, 9, 0, 0, 3, QSCRIPT_SECTION_SHARED,
     "(op 'addvar'): type cannot be shared"},
    {"an int removed that is not there", kPlain, QSCRIPT_OP_KILLVAR, 8, 0, 0, 2, 99,
     "(op 'killvar'): no variable of that id and type to remove"},
    {"a file removed that is not there", kPlain, QSCRIPT_OP_KILLVAR, 9, 0, 0, 2, 99,
     "(op 'killvar'): no variable of that id and type to remove"},
    // The script's 'x' (the texts before and after it are the index checks').
    {"a text constant longer than the file", kPlain, QSCRIPT_OP_PUSHCONST, kText, 1, 0, kHalf, 30000,
     "(op 'pushconst'): constant refused or running past the end of the code"},
    {"the file cut inside an instruction", kPlain, QSCRIPT_OP_PUSHVAR, 5, 0, 0, kCut, 6,
     "(op 'pushvar val'): operand runs past the end of the code"},
    {"the file cut inside a constant", kPlain, QSCRIPT_OP_PUSHCONST, 2, 0, 0, kCut, 10,
     "(op 'pushconst'): constant runs past the end of the code"},
    {"the file cut between instructions", kPlain, QSCRIPT_OP_EXTFUNC, kAny, 0, 0, kCut, 0,
     "(op 'undefined'): the code ends without the end instruction"},
    {"a loop that does not end", kPlain, QSCRIPT_OP_PUSHCONST, 500, 0, 0, 2, INT32_MAX,
     "): step limit reached"},
};

// The damaged bytes; empty when the instruction is not there.
std::vector<uint8_t> Damaged(const std::vector<uint8_t>& good, const Damage& d) {
  QScriptCodeReader reader;
  if (!reader.Read(good.data(), good.size(), scriptasm::DefaultHeader())) return {};
  const std::vector<QScriptInstruction>& ins = reader.Instructions();
  std::vector<size_t> found;
  for (size_t i = 0; i < ins.size(); i++) {
    const QScriptInstruction& in = ins[i];
    const bool constant = in.opcode == QSCRIPT_OP_PUSHCONST;
    if (in.opcode == d.opcode &&
        (d.match == kAny || (d.match == kText && constant && in.operands[0] == QSCRIPT_TYPE_STRING) ||
         (constant && in.operands[0] == QSCRIPT_TYPE_INT && in.intValue == d.match) ||
         (!constant && in.operands[1] == d.match)))
      found.push_back(i);
  }
  // nth from the end when below 0 (-1 the last).
  const int64_t n = d.nth < 0 ? static_cast<int64_t>(found.size()) + d.nth : d.nth;
  if (n < 0 || n >= static_cast<int64_t>(found.size())) return {};
  {
    const size_t i = found[static_cast<size_t>(n)];
    const int64_t at = static_cast<int64_t>(i) + d.rel;
    if (at < 0 || at >= static_cast<int64_t>(ins.size())) return {};
    const size_t pos = static_cast<size_t>(ins[static_cast<size_t>(at)].pos);
    std::vector<uint8_t> bytes = good;
    if (d.word == kCut) {
      bytes.resize(pos + static_cast<size_t>(d.value));
    } else if (d.word == kHalf) {
      bytes[pos + 8] = static_cast<uint8_t>(d.value);
      bytes[pos + 9] = static_cast<uint8_t>(d.value >> 8);
    } else {
      for (int b = 0; b < 4; b++)
        bytes[pos + static_cast<size_t>(d.word) * 4 + static_cast<size_t>(b)] =
            static_cast<uint8_t>(static_cast<uint32_t>(d.value) >> (8 * b));
    }
    return bytes;
  }
  return {};
}

}  // namespace

// Each way a compiled file can be damaged stops the run with one report
// that names the instruction and says why.
TEST(QScriptVirtualMachine_DamagedCode, EachWayOfDamageStopsWithItsReason) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    CompileRig rig;
    ASSERT_TRUE(rig.Compile(d.source)) << rig.Messages();
    const std::vector<uint8_t> bytes = Damaged(rig.code, d);
    ASSERT_FALSE(bytes.empty()) << rig.Listing();
    ReportCapture reports;
    ASSERT_EQ(rig.vm.LoadMemory("damaged.vcx", bytes.data(), bytes.size()), QSCRIPT_LOADED);
    rig.vm.SetStepLimit(200000);
    EXPECT_EQ(rig.vm.Run(), QSCRIPT_RUNTIME_ERROR) << rig.Listing();
    EXPECT_EQ(reports.Count("QScriptVirtualMachine::Run: Runtime error at code position "), 1)
        << reports.All();
    EXPECT_EQ(reports.Count(d.report), 1) << reports.All();
    // Stopped for good: the next run answers at once.
    EXPECT_EQ(rig.vm.Run(), QSCRIPT_RUNTIME_ERROR);
    EXPECT_EQ(rig.vm.GetStack()->Count(), 0);
    EXPECT_EQ(rig.vm.GetVariableStack()->Count(), 0);
  }
}
