// External functions: the descriptions for the compiler, the callbacks for
// the machine, and the seven built-ins.
#include <engine/script/qscriptbuiltins.h>
#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscriptexfuncinterpreter.h>
#include <engine/script/qscriptfiletable.h>
#include <engine/script/qscripttyperegistry.h>
#include <engine/script/qscriptvirtualmachine.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "support/scriptrig.h"

namespace {

// Compiled code holds a function's id as the operand of extfunc, so files already compiled depend
// on these ids staying the same. Each $ in a pattern stands for one parameter, in the order of the
// type list.
TEST(QScriptExFuncInterpreter, HoldsTheSevenBuiltIns) {
  QScriptExFuncInterpreter f;
  struct Row {
    int id;
    const char* name;
    std::vector<int> params;
    int result;
    int resultSize;
  };
  const Row rows[] = {
      {1000000000, "open.$.at.$", {QSCRIPT_TYPE_FILE, QSCRIPT_TYPE_STRING}, QSCRIPT_TYPE_VOID, 0},
      {1000000001, "write.$.in.$", {QSCRIPT_TYPE_STRING, QSCRIPT_TYPE_FILE}, QSCRIPT_TYPE_VOID, 0},
      {1000000002, "sqrt.$", {QSCRIPT_TYPE_FLOAT}, QSCRIPT_TYPE_FLOAT, 1},
      {1000000003, "pow.$.to.$", {QSCRIPT_TYPE_FLOAT, QSCRIPT_TYPE_FLOAT}, QSCRIPT_TYPE_FLOAT, 1},
      {1000000004,
       "substring.$.$.$",
       {QSCRIPT_TYPE_STRING, QSCRIPT_TYPE_INT, QSCRIPT_TYPE_INT},
       QSCRIPT_TYPE_STRING,
       1},
      {1000000005, "length.$", {QSCRIPT_TYPE_STRING}, QSCRIPT_TYPE_INT, 1},
      {1000000006, "find.$.$", {QSCRIPT_TYPE_STRING, QSCRIPT_TYPE_STRING}, QSCRIPT_TYPE_INT, 1},
  };
  EXPECT_EQ(f.Functions().size(), 7u);
  for (const Row& r : rows) {
    EXPECT_STREQ(f.GetName(r.id).cstr(), r.name);
    ASSERT_NE(f.GetParamTypes(r.id), nullptr);
    EXPECT_EQ(*f.GetParamTypes(r.id), r.params) << r.name;
    EXPECT_EQ(*f.GetParamSizes(r.id), std::vector<int>(r.params.size(), 1)) << r.name;
    EXPECT_EQ(f.GetResultType(r.id), r.result) << r.name;
    EXPECT_EQ(f.GetResultSize(r.id), r.resultSize) << r.name;
  }
  qstring pattern, comment = "kept";
  QScriptTypeSize result;
  std::vector<QScriptTypeSize> params;
  ASSERT_TRUE(QScriptDescribeBuiltInFunction(QSCRIPT_BUILTIN_FIND, &pattern, &result, &params, &comment));
  EXPECT_STREQ(comment.cstr(),
               "Finds key (2nd parameter) in given string (1st parameter) and returns index.");
  comment = "kept";
  // For an unknown id only the comment survives. The pattern is emptied, the result becomes void
  // and the parameters are cleared, so values from the earlier call don't remain in them.
  EXPECT_FALSE(QScriptDescribeBuiltInFunction(999999999, &pattern, &result, &params, &comment));
  EXPECT_STREQ(comment.cstr(), "kept");
  EXPECT_STREQ(pattern.cstr(), "");
  EXPECT_EQ(result.type, QSCRIPT_TYPE_VOID);
  EXPECT_TRUE(params.empty());
}

TEST(QScriptExFuncInterpreter, RegistrationRules) {
  ReportCapture reports;
  QScriptExFuncInterpreter f(false);
  EXPECT_TRUE(f.Functions().empty());
  ASSERT_TRUE(f.AddExtFunc(3001, nullptr, "wait.$"));
  // A second registration of an id is refused; the first stays.
  EXPECT_FALSE(f.AddExtFunc(3001, nullptr, "other"));
  EXPECT_STREQ(f.GetName(3001).cstr(), "wait.$");
  // A pattern that begins with a parameter warns but is registered.
  EXPECT_TRUE(f.AddExtFunc(7, nullptr, "$.odd"));
  EXPECT_TRUE(reports.Warned("External functions can not start with a parameter. $.odd"));
  EXPECT_EQ(f.GetResultType(7), QSCRIPT_TYPE_VOID);
  // A void result is refused and stays void with size 0.
  EXPECT_FALSE(f.SetResult(7, QSCRIPT_TYPE_VOID, 3));
  EXPECT_EQ(f.GetResultSize(7), 0);
  EXPECT_TRUE(f.SetResult(7, QSCRIPT_TYPE_FLOAT, 1));
  EXPECT_TRUE(f.SetResultSize(7, 3));
  EXPECT_EQ(f.GetResultSize(7), 3);
  // Size 3 reads back as 3, but size 1 is accepted and reads back as 0, here on a function that
  // was given a float result. A size of 0 therefore doesn't by itself mean void.
  EXPECT_TRUE(f.SetResultSize(7, 1));
  EXPECT_EQ(f.GetResultSize(7), 0);
  EXPECT_FALSE(f.AddParam(7, QSCRIPT_TYPE_INT, 0));
  EXPECT_TRUE(f.AddParam(7, QSCRIPT_TYPE_INT, 2));
  // The refused size 0 added no parameter, so 2 stands alone in the list.
  EXPECT_EQ(*f.GetParamSizes(7), std::vector<int>{2});
  // Unknown ids.
  EXPECT_FALSE(f.SetResult(8, QSCRIPT_TYPE_INT, 1));
  EXPECT_FALSE(f.SetResultSize(8, 2));
  EXPECT_FALSE(f.AddParam(8, QSCRIPT_TYPE_INT, 1));
  EXPECT_STREQ(f.GetName(8).cstr(), "");
  EXPECT_EQ(f.GetParamTypes(8), nullptr);
  EXPECT_EQ(f.GetResultType(8), 0);
  EXPECT_FALSE(QScriptRegisterBuiltInFunction(&f, 5));
  EXPECT_TRUE(reports.Erred("Function with id 5 does not exist"));
}

TEST(QScriptExFuncInterpreter, FindsByPatternAndPrefixInIdOrder) {
  QScriptExFuncInterpreter f;
  f.AddExtFunc(2, nullptr, "get.$.pos");
  f.AddExtFunc(1051, nullptr, "get.$.pos");
  f.AddExtFunc(1001, nullptr, "get.local.car");
  // The argument's type picks the search. A qstring must equal the whole pattern, so get.$ finds
  // nothing although two patterns begin with it, while a string literal is a prefix, so get. finds
  // all three. Dropping the qstring would quietly change the result. Ids come back in rising
  // order: 1051 is registered before 1001 but listed after it.
  EXPECT_EQ(f.FindByName(qstring("get.$.pos")), (std::vector<int>{2, 1051}));
  EXPECT_EQ(f.FindByName(qstring("get.$")), std::vector<int>{});
  EXPECT_EQ(f.FindByName("get."), (std::vector<int>{2, 1001, 1051}));
  EXPECT_EQ(f.FindByName("s"), (std::vector<int>{QSCRIPT_BUILTIN_SQRT, QSCRIPT_BUILTIN_SUBSTRING}));
  EXPECT_TRUE(f.FindByPrefix("pow.$"));
  EXPECT_TRUE(f.FindByPrefix(""));
  EXPECT_FALSE(f.FindByPrefix("powder"));
}

// Takes its argument from the stack and leaves its result there, and the return value tells
// whether the call worked. The counter behind the host pointer moves only after the pop succeeds,
// so a call that fails there isn't counted.
bool Twice(QScriptStack* stack, void* host) {
  int32_t v;
  if (!stack->PopInt(&v)) return false;
  ++*static_cast<int*>(host);
  return stack->PushInt(v * 2);
}

bool Refuse(QScriptStack*, void*) {
  return false;
}

TEST(QScriptExFuncCallbacks, CallsByIdWithTheStackAndTheHostData) {
  QScriptExFuncCallbacks c(false);
  EXPECT_EQ(c.Count(), 0);
  ASSERT_TRUE(c.Add(10, Twice));
  EXPECT_FALSE(c.Add(10, Refuse));
  QScriptStack s;
  int calls = 0;
  s.PushInt(21);
  // The refused second Add left Twice in place, so 21 becomes 42 instead of the call failing in
  // Refuse.
  ASSERT_TRUE(c.Call(10, &s, &calls));
  EXPECT_EQ(static_cast<int>(s.Top()->word), 42);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(c.Call(11, &s, &calls));
  EXPECT_EQ(QScriptExFuncCallbacks().Count(), 7);
}

TEST(QScriptExFuncCallbacks, AFailingOrUnknownFunctionEndsTheRun) {
  ReportCapture reports;
  ScriptRig rig;
  // Id 55 is known but its function returns false, while id 56 has no entry. Both runs end with
  // the same result, and the warning checked below belongs to the second.
  rig.callbacks.Add(55, Refuse);
  EXPECT_EQ(rig.LoadAndRun("extfunc 55\nend"), QSCRIPT_RUNTIME_ERROR);
  EXPECT_EQ(rig.LoadAndRun("extfunc 56\nend"), QSCRIPT_RUNTIME_ERROR);
  EXPECT_TRUE(reports.Warned("no such external function"));
}

struct Case {
  const char* program;
  const char* result;
};

// The last number of substring is an end position, not a length, and is itself left out: 1 and 3
// in hello give the characters at 1 and 2, el. An end of -1 or past the string means the string's
// end, a start below 0 counts as 0, and an end before the start gives an empty string. An empty
// key is not found and gives -1, unlike std::string::find, which gives 0.
TEST(QScriptBuiltIns, StringAndArithmeticFunctions) {
  // Arguments in parameter order: the first one deepest.
  const Case cases[] = {
      {"pushconst string ''\nextfunc length", "int 0"},
      {"pushconst string 'hello'\nextfunc length", "int 5"},
      {"pushconst string 'hello'\npushconst string 'lo'\nextfunc find", "int 3"},
      {"pushconst string 'hello'\npushconst string ''\nextfunc find", "int -1"},
      {"pushconst string ''\npushconst string 'a'\nextfunc find", "int -1"},
      {"pushconst string 'hello'\npushconst string 'x'\nextfunc find", "int -1"},
      {"pushconst string 'hello'\npushconst int 1\npushconst int 3\nextfunc substring", "string 'el'"},
      {"pushconst string 'hello'\npushconst int 1\npushconst int -1\nextfunc substring", "string 'ello'"},
      {"pushconst string 'hello'\npushconst int 3\npushconst int 99\nextfunc substring", "string 'lo'"},
      {"pushconst string 'hello'\npushconst int 4\npushconst int 2\nextfunc substring", "string ''"},
      {"pushconst string 'hello'\npushconst int -3\npushconst int 2\nextfunc substring", "string 'he'"},
      {"pushconst float 2\npushconst float 10\nextfunc pow", "float 1024"},
      {"pushconst float 2.25\nextfunc sqrt", "float 1.5"},
      // Arguments of the wrong type fail the call (the compiler converts).
      {"pushconst int 4\nextfunc sqrt", "fails"},
      {"pushconst int 1\nextfunc length", "fails"},
      {"extfunc length", "fails"},
  };
  for (const Case& c : cases) {
    ReportCapture reports;
    ScriptRig rig;
    // The result stays on top of the stack after end, and its type chooses how it is printed. The
    // runtime error is tested first, as a failed call leaves no result to compare.
    const int run = rig.LoadAndRun(std::string(c.program) + "\nend\n");
    std::string got;
    if (run == QSCRIPT_RUNTIME_ERROR)
      got = "fails";
    else if (rig.Stack().TopType() == QSCRIPT_TYPE_INT)
      got = "int " + std::to_string(rig.TopInt());
    else if (rig.Stack().TopType() == QSCRIPT_TYPE_FLOAT)
      got = "float " + std::to_string(static_cast<int>(rig.TopFloat() * 100) / 100.0).substr(0, 6);
    else
      got = "string '" + rig.TopString() + "'";
    // After the cut to six characters 1024 arrives as 1024.0 and 1.5 as 1.5000. The dot keeps the
    // loop from eating zeros of the whole part, so a new row needs a result whose dot lies within
    // the first six characters.
    if (got.rfind("float ", 0) == 0) {
      // Trim the printed float to its significant part.
      while (got.back() == '0') got.pop_back();
      if (got.back() == '.') got.pop_back();
    }
    EXPECT_EQ(got, c.result) << c.program;
  }
}

// A machine whose scripts write below a folder of their own.
struct FileRig {
  explicit FileRig(const std::string& folder) { vm.GetFiles()->SetFolder(folder); }
  QScriptTypeRegistry types;
  QScriptExFuncCallbacks callbacks;
  // Declared after types and callbacks because it is given pointers to them: members are built in
  // this order and destroyed in reverse, so the machine goes before what it points to.
  QScriptVirtualMachine vm{scriptasm::DefaultHeader(), &callbacks, &types, nullptr};
  std::vector<uint8_t> bytes;
  int Run(const std::string& text) {
    bytes = scriptasm::Asm(text);
    if (vm.LoadMemory("files.vcx", bytes.data(), bytes.size()) != QSCRIPT_LOADED) return -1;
    return vm.Run();
  }
};

// open.$.at.$ as the compiler builds it: the path, the call, the
// assignment to the file variable.
std::string OpenAndWrite(const std::string& path, const std::vector<std::string>& texts) {
  // Although its pattern describes a file and a string, open is called with the path alone and
  // leaves a file value on the stack. The assignment stores that value in variable 0, and the pop
  // then clears the stack.
  std::string p = "addvar file 0 local\npushconst string '" + path + "'\nextfunc open\n= file 0\npop\n";
  // The text goes first and the file second, as in the pattern of write. Its result is void, so no
  // pop follows.
  for (const std::string& t : texts) p += "pushconst string '" + t + "'\npushvar file 0\nextfunc write\n";
  return p + "killvar file 0\nend\n";
}

TEST(QScriptBuiltIns, OpenAndWriteWriteTheTextsInOrder) {
  testkit::TempDir dir;
  const std::string folder = dir.file("files");
  FileRig rig(folder);
  ASSERT_EQ(rig.Run(OpenAndWrite("out.txt", {"a", "b"})), QSCRIPT_FINISHED);
  EXPECT_EQ(testkit::ReadFile(folder + "/out.txt"), "ab");
  // An existing file is truncated.
  ASSERT_EQ(rig.Run(OpenAndWrite("out.txt", {"c"})), QSCRIPT_FINISHED);
  EXPECT_EQ(testkit::ReadFile(folder + "/out.txt"), "c");
  // Closed with its variable.
  EXPECT_EQ(rig.vm.GetFiles()->OpenCount(), 0);
}

// The refused paths are empty, absolute, begin with a drive letter, end in a slash or climb above
// the folder. In a/../../evil.txt the first .. only cancels a, and the second one leaves the
// folder.
TEST(QScriptBuiltIns, ScriptsWriteOnlyBelowTheirFolder) {
  testkit::TempDir dir;
  const std::string folder = dir.file("files");
  const char* refused[] = {"",    "/tmp/evil.txt", "../evil.txt", "a/../../evil.txt",
                           "..",  "C:\\evil.txt",  "c:evil.txt",  "a\\\\..\\\\..\\\\evil.txt",
                           "sub/"};
  for (const char* path : refused) {
    ReportCapture reports;
    FileRig rig(folder);
    // The script goes on: it gets a file value, and writing writes nothing.
    EXPECT_EQ(rig.Run(OpenAndWrite(path, {"x"})), QSCRIPT_FINISHED) << path;
    EXPECT_TRUE(reports.Warned("refused")) << path << ": " << reports.All();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "evil.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("evil.txt")));
  QScriptFileTable t;
  t.SetFolder("data/scripts/files");
  EXPECT_EQ(t.Resolve("logs\\lap.txt"), "data/scripts/files/logs/lap.txt");
  // Two dots inside a name aren't a step up, so lap..txt is accepted, and a leading ./ is kept as
  // it is.
  EXPECT_EQ(t.Resolve("./lap..txt"), "data/scripts/files/./lap..txt");
}

// Copying a file value doesn't keep the file open. Variable 1 gets the value of variable 0, and
// killing 0 closes the file for both, so the late write ends the run with an error. The file
// exists but is empty, because open had already created it.
TEST(QScriptBuiltIns, WritingThroughACopyOfAClosedFileFails) {
  testkit::TempDir dir;
  ReportCapture reports;
  FileRig rig(dir.file("files"));
  const std::string program =
      "addvar file 1 local\n"
      "addvar file 0 local\n"
      "pushconst string 'f.txt'\nextfunc open\n= file 0\npop\n"
      "pushvar file 0\n= file 1\npop\n"  // a copy in another variable
      "killvar file 0\n"                 // closes the file
      "pushconst string 'late'\npushvar file 1\nextfunc write\n"
      "end\n";
  EXPECT_EQ(rig.Run(program), QSCRIPT_RUNTIME_ERROR);
  EXPECT_TRUE(reports.Warned("write.$.in.$: The file was closed by its variable."));
  EXPECT_EQ(testkit::ReadFile(dir.file("files/f.txt")), "");
  // Writing to the null file writes nothing and goes on.
  EXPECT_EQ(
      rig.Run(
          "addvar file 0 local\npushconst string 'x'\npushvar file 0\nextfunc write\nkillvar file 0\nend"),
      QSCRIPT_FINISHED);
}

TEST(QScriptBuiltIns, FilesLeftOpenCloseWithTheMachineAndTheTableHasALimit) {
  testkit::TempDir dir;
  ReportCapture reports;
  FileRig rig(dir.file("files"));
  // Opened files popped from the stack stay open until the run ends.
  std::string program;
  // Opens 65 files against a limit of 64. The last open only warns: it still leaves a value for
  // the pop after it, and the run goes on.
  for (int i = 0; i < QScriptFileTable::MAX_FILES + 1; i++)
    program += "pushconst string 'f" + std::to_string(i) + "'\nextfunc open\npop\n";
  // Stopping at an interrupt keeps the run unfinished, so the open files can still be counted.
  program += "interrupt\nend\n";
  ASSERT_EQ(rig.Run(program), QSCRIPT_INTERRUPTED);
  EXPECT_EQ(rig.vm.GetFiles()->OpenCount(), QScriptFileTable::MAX_FILES);
  EXPECT_TRUE(reports.Warned("Too many files open (64)"));
  // A new load closes them all.
  rig.Run("end\n");
  EXPECT_EQ(rig.vm.GetFiles()->OpenCount(), 0);
}

TEST(QScriptExFuncCallbacks, MachinesTakeTheFileFolderWhenCreated) {
  QScriptTypeRegistry types;
  QScriptExFuncCallbacks callbacks;
  EXPECT_EQ(callbacks.GetFileFolder(), "data/scripts/files");
  // The callbacks carry the folder, and the machine built after this call starts with it. FileRig
  // instead sets the folder on the file table of a machine that already exists.
  callbacks.SetFileFolder("elsewhere");
  QScriptVirtualMachine vm(scriptasm::DefaultHeader(), &callbacks, &types, nullptr);
  EXPECT_EQ(vm.GetFiles()->GetFolder(), "elsewhere");
}

}  // namespace
