// Program text preparation and listing mapping (no OpenGL needed).
#include <gtest/gtest.h>

#include <string>

#include "gpusource.h"

using platform::gpusource::FileLine;
using platform::gpusource::Prepare;
using platform::gpusource::Prepared;
using platform::gpusource::RewriteListing;

TEST(GpuSource, OptionsBecomeDefinesAfterTheVersionLine) {
  const char* src =
      "// a comment\n"
      "/* a block\n"
      "   comment */\n"
      "#version 120\n"
      "void main() {}\n";
  const char* opts[] = {"-DCSM", "-DLEVEL=3", "-O3", "-UATI", nullptr};
  Prepared p;
  ASSERT_TRUE(Prepare(src, "main", opts, &p));
  EXPECT_EQ(p.text,
            "// a comment\n/* a block\n   comment */\n#version 120\n"
            "#define CSM\n#define LEVEL 3\n#undef ATI\n"
            "void main() {}\n");
  EXPECT_EQ(p.after, 4);
  EXPECT_EQ(p.added, 3);
  // Lines of the file map back; the added ones count as the version line.
  EXPECT_EQ(FileLine(p, 4), 4);
  EXPECT_EQ(FileLine(p, 6), 4);
  EXPECT_EQ(FileLine(p, 8), 5);
}

TEST(GpuSource, WithoutVersionTheLinesGoFirstAndAnEntryPointIsRenamed) {
  Prepared p;
  ASSERT_TRUE(Prepare("void vmain() {}", "vmain", nullptr, &p));
  EXPECT_EQ(p.text, "#define vmain main\nvoid vmain() {}\n");
  EXPECT_EQ(p.after, 0);
  EXPECT_EQ(p.added, 1);
  EXPECT_EQ(FileLine(p, 1), 1);
  EXPECT_EQ(FileLine(p, 2), 1);
  // A null or "main" entry adds nothing.
  ASSERT_TRUE(Prepare("x\r\ny\r\n", nullptr, nullptr, &p));
  EXPECT_EQ(p.text, "x\ny\n");
  EXPECT_EQ(p.added, 0);
}

TEST(GpuSource, RefusesOptionsAndEntriesThatAreNotNames) {
  struct Case {
    const char* option;
    const char* entry;
  } cases[] = {
      {"-D", nullptr},    {"-D1X", nullptr},   {"-DA B", nullptr}, {"-DX=1\n#define Y", nullptr},
      {"-UX=2", nullptr}, {nullptr, "main()"}, {nullptr, "2main"},
  };
  for (const Case& c : cases) {
    const char* opts[] = {c.option, nullptr};
    Prepared p;
    EXPECT_FALSE(Prepare("void main(){}", c.entry, c.option ? opts : nullptr, &p))
        << (c.option ? c.option : c.entry);
    EXPECT_FALSE(p.error.empty());
  }
}

TEST(GpuSource, AnnotationsAreReadAndTakenOut) {
  const char* src =
      "#version 150 compatibility\n"
      "#pragma annotation Annotations adjacency 1\n"
      "  # pragma annotation Annotations vertOut = 6\n"
      "#pragma annotation Other list 1, 2 3\n"
      "#pragma annotation\n"
      "#pragma optimize(on)\n";
  Prepared p;
  ASSERT_TRUE(Prepare(src, nullptr, nullptr, &p));
  ASSERT_EQ(p.annotations.size(), 3u);
  EXPECT_EQ(p.annotations[0].parameter, "Annotations");
  EXPECT_EQ(p.annotations[0].name, "adjacency");
  EXPECT_EQ(p.annotations[0].values, std::vector<int>{1});
  EXPECT_EQ(p.annotations[1].name, "vertOut");
  EXPECT_EQ(p.annotations[1].values, std::vector<int>{6});
  EXPECT_EQ(p.annotations[2].values, (std::vector<int>{1, 2, 3}));
  // Every annotation line stays as an empty line; other pragmas stay.
  EXPECT_EQ(p.text, "#version 150 compatibility\n\n\n\n\n#pragma optimize(on)\n");
}

TEST(GpuSource, ListingsNameTheFileAndItsOwnLines) {
  const char* opts[] = {"-DA", "-DB", nullptr};
  Prepared p;
  ASSERT_TRUE(Prepare("#version 120\nline2\nline3\n", nullptr, opts, &p));
  // Driver line 5 is file line 3 (two lines were added after line 1).
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"0:5(12): error: `x' undeclared", "f.cg(3) : error: `x' undeclared\n"},
      {"0(5) : error C1008: undefined variable", "f.cg(3) : error C1008: undefined variable\n"},
      {"ERROR: 0:5: 'x' : undeclared", "f.cg(3) : error: 'x' : undeclared\n"},
      {"WARNING: 0:1: something", "f.cg(1) : warning: something\n"},
      {"error: linking failed", "error: linking failed\n"},
      {"0:3(1): error: in an added line", "f.cg(1) : error: in an added line\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(RewriteListing(c.in, "f.cg", p), c.out) << c.in;
}

TEST(GpuSource, AWordOfAnotherKindIsFoundOutsideComments) {
  const struct {
    const char* text;
    int kind;          // 0 vertex, 1 fragment, 2 geometry
    const char* word;  // null: none
  } cases[] = {
      {"void main() { gl_FragColor = vec4(1.0); }", 0, "gl_FragColor"},
      {"void main() { gl_FragColor = vec4(1.0); }", 1, nullptr},
      {"void main() { gl_FragColor = vec4(1.0); }", 2, "gl_FragColor"},
      {"void main() { if (a) discard; }", 0, "discard"},
      {"void main() { gl_Position = ftransform(); }", 0, nullptr},
      {"void main() { gl_Position = ftransform(); }", 1, "gl_Position"},
      {"void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }", 2, nullptr},
      {"void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }", 0, "gl_in"},
      {"void main() { vec4 c = gl_MultiTexCoord0; }", 1, "gl_MultiTexCoord0"},
      {"// gl_FragColor in a comment\n/* discard */ void main() { gl_Position = gl_Vertex; }", 0, nullptr},
      {"void main() { float gl_FragColorish = 1.0e3discard; }", 0, nullptr},
      {"void main() { gl_FragColor = texture2D(t, gl_TexCoord[0].st) * gl_Color; }", 1, nullptr},
  };
  for (const auto& c : cases) {
    const char* found = platform::gpusource::WordOfAnotherKind(c.text, c.kind);
    if (c.word)
      EXPECT_STREQ(found, c.word) << c.text << " as kind " << c.kind;
    else
      EXPECT_EQ(found, nullptr) << c.text << " as kind " << c.kind << ": " << found;
  }
}
