// The writers' reference beside the language page, data/scripts/functions.md,
// is the engine's function table as it is: written from the same
// descriptions the compiler uses, and equal to the file in the tree up to
// its last section, which the writers keep by hand. With
// VT_WRITE_REFERENCE=1 the test writes the file instead, keeping that section.
#include <engine/script/qscriptexfuncinterpreter.h>
#include <engine/script/vscriptdocs.h>
#include <engine/script/vscriptfunctions.h>
#include <engine/script/vscriptmanager.h>
#include <testkit/files.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(VScriptDocs, ReferenceEqualsTheFunctionTable) {
  VScriptManager mgr;
  const std::string reference = VScriptFunctionReference(mgr.GetTypes());
  const std::string path = std::string(VT_SOURCE_DIR) + "/data/scripts/functions.md";
  std::string page = testkit::ReadFile(path);
  const size_t notes = page.find(VScriptReferenceNotes);
  ASSERT_NE(notes, std::string::npos)
      << "data/scripts/functions.md has no section: " << VScriptReferenceNotes;
  if (const char* write = std::getenv("VT_WRITE_REFERENCE"); write && std::string(write) == "1") {
    page = reference + page.substr(notes);
    testkit::WriteFile(path, page);
  }
  EXPECT_EQ(page.substr(0, page.find(VScriptReferenceNotes)), reference)
      << "data/scripts/functions.md differs from the function table: run this test with VT_WRITE_REFERENCE=1";
  // Every function of the table is in it, by its call form.
  qstring pattern, comment;
  QScriptTypeSize result;
  std::vector<QScriptTypeSize> params;
  int listed = 0;
  for (int id : VScriptFunctionIds()) {
    ASSERT_TRUE(VScriptDescribeFunction(id, &pattern, &result, &params, &comment));
    const std::string form = VScriptCallForm(pattern.cstr(), params, mgr.GetTypes()).cstr();
    EXPECT_NE(reference.find("- `" + form + "`"), std::string::npos) << form;
    listed++;
  }
  EXPECT_EQ(listed, VSCRIPT_FUNCTION_COUNT);
  for (const char* word : {"`write (string) in (file)`", "`length (string)` gives `int`", "## Types",
                           "- `vcar`: ", "- `float` (may be shared)"})
    EXPECT_NE(reference.find(word), std::string::npos) << word;
}
