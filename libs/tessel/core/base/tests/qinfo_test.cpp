#include <gtest/gtest.h>

#include <support/logfixture.h>
#include <sys/resource.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qrect.h>
#include <testkit/fakelocalhost.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <testkit/reportcapture.h>

namespace {

// The writer's output for a tree.
std::string Written(QInfo& info, const testkit::TempDir& dir) {
  std::string f = dir.file("out.ini");
  EXPECT_TRUE(info.Write(f.c_str()));
  return testkit::ReadFile(f);
}

// In a child process: files may grow to 64 bytes only, so the tree's new
// text cannot be written; prints what became of the file and ends.
void WriteUnderSizeLimit(const char* file) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{64, 64};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const std::string before = testkit::ReadFile(file);
  QInfo info(file);
  info.SetString("big", std::string(200, 'x').c_str());
  bool ok = info.Write(nullptr);
  bool kept = testkit::ReadFile(file) == before;
  bool clean = !std::filesystem::exists(std::string(file) + ".qinfo~");
  std::fprintf(stderr, "written=%d kept=%d clean=%d\n", ok, kept, clean);
  std::_Exit(0);
}

// Each test works in a scratch folder of its own (which also holds QLOG.txt
// of the reports) and collects what the tree reports.
struct Sandbox {
  testkit::TempDir dir{true};
  ReportCapture cap;
};

}  // namespace

TEST(QInfo, KeysValuesAndBlocks) {
  Sandbox box;
  auto info = IniFromText(
      "; settings\n"
      "a\n{\n  b=1\n  c\n  {\n    d=$10\n  }\n}\n"
      "flag\n"
      "x = 5\n"
      "name=Some text ; not a comment\n"
      "n=-2\n");
  EXPECT_EQ(info->GetInt("a.b"), 1);
  EXPECT_EQ(info->GetInt("a.c.d"), 16);
  qstring s;
  EXPECT_TRUE(info->GetString("flag", s));
  EXPECT_STREQ(s.cstr(), "?");  // a bare key
  EXPECT_EQ(info->GetInt("flag", 7), 0);
  EXPECT_FALSE(info->GetBool("flag", true));
  EXPECT_TRUE(info->GetString("x", s));
  EXPECT_STREQ(s.cstr(), " 5");  // the value keeps its leading blank
  EXPECT_EQ(info->GetInt("x"), 5);
  EXPECT_STREQ(info->GetStringDirect("name"), "Some text ; not a comment");
  EXPECT_EQ(info->GetInt("n"), -2);
  EXPECT_TRUE(info->IsTree("a"));
  EXPECT_TRUE(info->IsKey("a.b"));
  EXPECT_FALSE(info->IsKey("a"));
  EXPECT_EQ(info->GetChildCount("a"), 2);
  EXPECT_EQ(info->GetChildCount(""), 6);  // the comment counts
  // Not found: the default, and false.
  EXPECT_FALSE(info->GetString("a.zz", s, "def"));
  EXPECT_STREQ(s.cstr(), "def");
  EXPECT_FALSE(info->GetString("a.b.c", s));  // a key with parts left over
  EXPECT_STREQ(s.cstr(), "");
  EXPECT_FALSE(info->GetString("a", s));  // a tree without value
  EXPECT_EQ(info->GetInt("missing", 42), 42);
  EXPECT_FLOAT_EQ(info->GetFloat("missing", 1.5f), 1.5f);
  EXPECT_TRUE(box.cap.Warnings().empty());
}

TEST(QInfo, QStringPathsWorkLikeTextPaths) {
  Sandbox box;
  auto info = IniFromText("a\n{\n  b=1 2\n}\n");
  qstring path("a.b"), tree("a");
  EXPECT_EQ(info->GetInt(path), 1);
  EXPECT_TRUE(info->IsKey(path));
  EXPECT_TRUE(info->IsTree(tree));
  int v[2];
  EXPECT_TRUE(info->GetInts(path, 2, v));
  EXPECT_EQ(v[1], 2);
  char buf[8];
  EXPECT_TRUE(info->GetString(path, buf));
  EXPECT_STREQ(buf, "1 2");
  EXPECT_TRUE(info->SetInt(qstring("a.c"), 3));
  EXPECT_TRUE(info->Delete(path));
  EXPECT_FALSE(info->PathExists(qstring("a.b")) && info->GetInt(path, -1) != -1);
}

TEST(QInfo, GetStringCopiesBounded) {
  Sandbox box;
  auto info = IniFromText("k=0123456789\n");
  char small[5];
  EXPECT_TRUE(info->GetString("k", small));
  EXPECT_STREQ(small, "0123");
  char tiny[3];
  EXPECT_FALSE(info->GetString("none", tiny, sizeof(tiny), "abcdef"));
  EXPECT_STREQ(tiny, "ab");
}

TEST(QInfo, DottedKeyIsRefusedAndItsValueGoesNowhere) {
  Sandbox box;
  auto info = IniFromText("a=1\na.b=2\nc.d = 3 4\ne=5\n");
  EXPECT_TRUE(box.cap.Reported("key with '.' found (a.b) - won't work; use { } to define subtrees (line 2)"));
  EXPECT_TRUE(box.cap.Reported("key with '.' found (c.d) - won't work; use { } to define subtrees (line 3)"));
  EXPECT_EQ(box.cap.Total(), 2) << box.cap.All();
  EXPECT_EQ(info->GetInt("a"), 1);  // the refused key's value did not land on 'a'
  EXPECT_FALSE(info->PathExists("a.b"));
  EXPECT_EQ(info->GetInt("e"), 5);
  // Nor did it turn into keys of its own.
  EXPECT_EQ(Written(*info, box.dir), "a=1\ne=5\n");
}

TEST(QInfo, ReaderMessagesTable) {
  Sandbox box;
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"=5\n", "QInfo: assign without symbol in line 1"},
      {"{\n}\n", "QInfo: { without groupname"},
      {"a=1\n}\n", "more '}' brackets than '{' near line 2"},
      {"a\n{\nb\n{\nc=1\n", "still 2 closing bracket(s) expected at end of file."},
      {"~x\n", "QInfo: reference without symbol in line 1"},
      {"car ~ defaults\n", "reference (~) to unknown tree ' defaults' in line 1"},
      {"a=1\nb~a\n", "ref to tree 'a' without child in line 2"},
  };
  for (const Case& c : cases) {
    box.cap.Clear();
    IniFromText(c.text);
    EXPECT_TRUE(box.cap.Reported(c.message)) << c.text;
  }
}

TEST(QInfo, NestingDepthIsLimited) {
  Sandbox box;
  std::string text;
  for (int i = 0; i < 12; i++) text += "k" + std::to_string(i) + "\n{\n";
  text += "leaf=1\n";
  for (int i = 0; i < 12; i++) text += "}\n";
  auto info = IniFromText(text);
  EXPECT_TRUE(box.cap.Reported("nests too deep (max 10 levels)"));
  EXPECT_EQ(info->GetInt("k0.k1.k2.k3.k4.k5.k6.k7.k8.leaf", -1), -1);
  // Nine levels below the root are fine.
  std::string ok;
  for (int i = 0; i < 9; i++) ok += "k\n{\n";
  ok += "leaf=3\n";
  for (int i = 0; i < 9; i++) ok += "}\n";
  box.cap.Clear();
  auto deep = IniFromText(ok);
  EXPECT_TRUE(box.cap.Errors().empty());
  EXPECT_TRUE(box.cap.Warnings().empty());
  EXPECT_EQ(deep->GetInt("k.k.k.k.k.k.k.k.k.leaf"), 3);
}

TEST(QInfo, KeyAtTheDeepestLevelCanBeChanged) {
  Sandbox box;
  auto info =
      IniFromText("a\n{\nb\n{\nc\n{\nd\n{\ne\n{\nf\n{\ng\n{\nh\n{\ni\n{\nkey=1\n}\n}\n}\n}\n}\n}\n}\n}\n}\n");
  const char* path = "a.b.c.d.e.f.g.h.i.key";
  ASSERT_EQ(info->GetInt(path), 1);
  ASSERT_TRUE(info->SetInt(path, 2));
  ASSERT_TRUE(info->SetInt("a.b.c.d.e.f.g.h.i.new", 3));
  auto again = IniFromText(Written(*info, box.dir));
  EXPECT_EQ(again->GetInt(path), 2);
  EXPECT_EQ(again->GetInt("a.b.c.d.e.f.g.h.i.new"), 3);
  EXPECT_TRUE(box.cap.Warnings().empty()) << box.cap.All();
  // One level more is what the reader refuses.
  EXPECT_FALSE(info->SetInt("a.b.c.d.e.f.g.h.i.j.key", 1));
  EXPECT_TRUE(box.cap.Reported("path nests too deep (max 10 levels)"));
}

TEST(QInfo, HostileNestingStaysBounded) {
  Sandbox box;
  std::string text;
  for (int i = 0; i < 20000; i++) text += "a {\n";
  auto info = IniFromText(text);
  int depth = 0;
  for (QInfoNode* n = info->GetRoot(); n; n = n->GetChild()) depth++;
  EXPECT_LE(depth, QINFO_MAX_LEVEL + 2);
}

TEST(QInfo, ReferencesInheritChildren) {
  Sandbox box;
  auto info = IniFromText(
      "defaults\n{\n  mass=1000\n  wheels=4\n}\n"
      "car~defaults\n{\n  mass=1200\n}\n"
      "bike~defaults\n");
  EXPECT_EQ(info->GetInt("car.mass"), 1200);  // its own
  EXPECT_EQ(info->GetInt("car.wheels"), 4);   // inherited
  EXPECT_EQ(info->GetInt("bike.mass"), 1000);
  EXPECT_TRUE(info->IsTree("bike"));
  EXPECT_EQ(info->GetChildCount("bike"), 0);  // nothing is copied
  std::string out = Written(*info, box.dir);
  EXPECT_NE(out.find("car~defaults\n{\n  mass=1200\n}\n"), std::string::npos) << out;
  EXPECT_NE(out.find("bike~defaults\n{\n}\n"), std::string::npos) << out;
  auto again = IniFromText(out);
  EXPECT_EQ(again->GetInt("bike.wheels"), 4);
  EXPECT_EQ(again->GetInt("car.mass"), 1200);
}

TEST(QInfo, ReferenceAndValueSurviveRoundTrip) {
  Sandbox box;
  // A value on the line after a reference lands on the referencing tree.
  auto info = IniFromText("base\n{\n  k=1\n}\nderived~base\n=hello\n");
  EXPECT_STREQ(info->GetStringDirect("derived"), "hello");
  std::string out = Written(*info, box.dir);
  EXPECT_NE(out.find("derived~base=hello\n"), std::string::npos) << out;
  auto again = IniFromText(out);
  EXPECT_TRUE(box.cap.Warnings().empty()) << box.cap.Warnings()[0];
  EXPECT_STREQ(again->GetStringDirect("derived"), "hello");
  EXPECT_EQ(again->GetInt("derived.k"), 1);
  EXPECT_EQ(Written(*again, box.dir), out);
}

// Setting one key of a block that a tree inherits must not hide the other
// inherited keys of that block, nor change the block itself.
TEST(QInfo, SettingAKeyInAnInheritedBlockKeepsItsSiblings) {
  Sandbox box;
  auto info = IniFromText(
      "defaults\n{\n  sub\n  {\n    a=1\n    b=2\n  }\n}\n"
      "car~defaults\n{\n}\n");
  ASSERT_TRUE(info->SetInt("car.sub.a", 5));
  EXPECT_EQ(info->GetInt("car.sub.a"), 5);
  EXPECT_EQ(info->GetInt("car.sub.b"), 2);
  EXPECT_EQ(info->GetInt("defaults.sub.a"), 1);
  ASSERT_TRUE(info->SetInt("car.own.x", 1));  // nothing to inherit there
  const std::string out = Written(*info, box.dir);
  EXPECT_EQ(out,
            "defaults\n{\n  sub\n  {\n    a=1\n    b=2\n  }\n}\n"
            "car~defaults\n{\n  sub~defaults.sub\n  {\n    a=5\n  }\n  own\n  {\n    x=1\n  }\n}\n");
  auto again = IniFromText(out);
  EXPECT_TRUE(box.cap.Warnings().empty()) << box.cap.All();
  EXPECT_EQ(again->GetInt("car.sub.a"), 5);
  EXPECT_EQ(again->GetInt("car.sub.b"), 2);
}

TEST(QInfo, DeletedKeySetAgainIsVisible) {
  Sandbox box;
  auto info = IniFromText("a\n{\n  b=1\n  c=2\n}\nx=9\n");
  EXPECT_TRUE(info->Delete("a.b"));
  EXPECT_FALSE(info->Delete("a.zz"));
  EXPECT_TRUE(info->IsModified());
  EXPECT_EQ(info->GetInt("a.b", -1), -1);
  EXPECT_NE(info->FindNode("a.b"), nullptr);  // still seen by FindNode
  EXPECT_EQ(Written(*info, box.dir), "a\n{\n  c=2\n}\nx=9\n");
  ASSERT_TRUE(info->SetString("a.b", "5"));
  EXPECT_EQ(info->GetInt("a.b", -1), 5);
  EXPECT_EQ(Written(*info, box.dir), "a\n{\n  b=5\n  c=2\n}\nx=9\n");
  // A deleted tree set again holds only the new key.
  EXPECT_TRUE(info->Delete("a"));
  ASSERT_TRUE(info->SetInt("a.n", 3));
  EXPECT_EQ(info->GetInt("a.c", -1), -1);
  EXPECT_EQ(Written(*info, box.dir), "a\n{\n  n=3\n}\nx=9\n");
}

TEST(QInfo, SettersAndModifiedFlag) {
  Sandbox box;
  auto info = IniFromText("a\n{\n  b=1\n}\n");
  EXPECT_FALSE(info->IsModified());
  EXPECT_TRUE(info->SetString("a.b", "1"));  // same value: not modified
  EXPECT_FALSE(info->IsModified());
  EXPECT_TRUE(info->SetString("a.b", "2"));
  EXPECT_TRUE(info->IsModified());
  EXPECT_FALSE(info->SetString("a.b.c", "x"));  // through a key
  EXPECT_FALSE(info->SetString("a", "x"));      // a tree at the end
  EXPECT_FALSE(info->SetString("", "x"));
  EXPECT_FALSE(info->SetString("a..b", "x"));
  EXPECT_TRUE(info->SetString("new.tree.key", "v"));
  EXPECT_TRUE(info->IsTree("new.tree"));
  EXPECT_TRUE(info->SetInt("n.i", -7));
  EXPECT_TRUE(info->SetFloat("n.f", 0.5f));
  float fl[] = {1.0f, -2.5f};
  EXPECT_TRUE(info->SetFloats("n.fl", fl, 2));
  EXPECT_STREQ(info->GetStringDirect("n.f"), "0.500000");
  EXPECT_STREQ(info->GetStringDirect("n.fl"), "1.000000 -2.500000");
  EXPECT_EQ(info->GetInt("n.i"), -7);
  EXPECT_FALSE(info->SetString("l1.l2.l3.l4.l5.l6.l7.l8.l9.l10.l11", "too deep"));
}

TEST(QInfo, ListGetters) {
  Sandbox box;
  auto info = IniFromText("list=1,2 3\nfl=0.5 , 2\nr=10 20 300 400\nshort=1\n");
  int v[5];
  EXPECT_TRUE(info->GetInts("list", 5, v, 9));
  EXPECT_EQ(std::vector<int>(v, v + 5), (std::vector<int>{1, 2, 3, 9, 9}));
  EXPECT_FALSE(info->GetInts("none", 3, v, 4));
  EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{4, 4, 4}));
  float f[3];
  const float defs[] = {7, 8, 9};
  EXPECT_TRUE(info->GetFloats("fl", 3, f, defs));
  EXPECT_FLOAT_EQ(f[0], 0.5f);
  EXPECT_FLOAT_EQ(f[1], 2.0f);
  EXPECT_FLOAT_EQ(f[2], 9.0f);
  EXPECT_TRUE(info->GetFloats("none", 2, f, nullptr));
  EXPECT_FLOAT_EQ(f[0], 0.0f);
  QRect r;
  EXPECT_TRUE(info->GetRect("r", &r));
  EXPECT_EQ(r, QRect(10, 20, 300, 400));
  EXPECT_FALSE(info->GetRect("none", &r));
  EXPECT_EQ(r, QRect(0, 0, 0, 0));
  int two[2];
  EXPECT_TRUE(info->GetInt2("short", two));
  EXPECT_EQ(two[0], 1);
  EXPECT_EQ(two[1], 0);
}

TEST(QInfo, FallbackAnswersMissingPaths) {
  Sandbox box;
  auto info = IniFromText("a\n{\n  own=1\n}\n", QInfo::NOTE_FALLBACK);
  info->SetFallback(IniFromText("a\n{\n  own=2\n  other=3\n}\nz=4\n").release());
  EXPECT_EQ(info->GetInt("a.own"), 1);
  EXPECT_EQ(info->GetInt("a.other"), 3);
  EXPECT_EQ(info->GetInt("z"), 4);
  EXPECT_TRUE(info->PathExists("z"));
  EXPECT_FALSE(info->PathExists("q"));
  EXPECT_EQ(info->FindNode("z"), nullptr);  // FindNode looks only here
  qstring s;
  EXPECT_FALSE(info->GetString("q", s, "dflt"));
  EXPECT_STREQ(s.cstr(), "dflt");
  info->SetFallback(info.get());  // refused: would loop
  EXPECT_TRUE(box.cap.Reported("a tree can't fall back on itself"));
  EXPECT_EQ(info->GetInt("z"), 4);
  // The note goes through qinfo into the log.
  EXPECT_NE(testkit::ReadFile("QLOG.txt").find("QInfo: 'a.other' only found in fallback file."),
            std::string::npos);
}

TEST(QInfo, GetHostRenumbersTheLocalAddress) {
  Sandbox box;
  // A host whose name maps to 127.0.1.1: its network address is the one
  // renumbered.
  testkit::FakeLocalHost host({0x7F000101}, {0x0A000025});  // 127.0.1.1, 10.0.0.37
  auto info = IniFromText("p=+2\nq=+2+3\nr=/5+1\nbad=/5\nplain=server.local\n");
  struct Case {
    const char* key;
    bool ok;
    const char* want;
  } cases[] = {
      {"p", true, "10.0.0.32"},    {"q", true, "10.0.3.32"},        {"r", true, "10.0.0.36"},
      {"bad", false, "127.0.0.1"}, {"plain", true, "server.local"}, {"missing", false, ""},
  };
  for (const Case& c : cases) {
    char out[64];
    EXPECT_EQ(info->GetHost(c.key, out, sizeof(out), "default"), c.ok) << c.key;
    EXPECT_STREQ(out, c.want) << c.key;
  }
  EXPECT_TRUE(box.cap.Reported("QInfo:GetHost(); bad format of host IP (/5) for key 'bad'"));
}

TEST(QInfo, GetHostRefusesOctetsOutOfRange) {
  Sandbox box;
  testkit::FakeLocalHost host({0x0A000025}, {0x0A000025});  // 10.0.0.37
  const char* values[] = {"+2147483647", "+300", "+-40", "+2+300", "/10+999", "/3+-99999999999"};
  for (const char* v : values) {
    SCOPED_TRACE(v);
    box.cap.Clear();
    auto info = IniFromText(std::string("h=") + v + "\n");
    char out[64];
    EXPECT_FALSE(info->GetHost("h", out, sizeof(out)));
    EXPECT_STREQ(out, "127.0.0.1");
    EXPECT_TRUE(box.cap.Reported(
        (std::string("QInfo:GetHost(); host IP (") + v + ") for key 'h' is out of range").c_str()))
        << box.cap.All();
  }
  // The edges of the range are addresses.
  auto info = IniFromText("lo=+-30\nhi=+225\n");
  char out[64];
  EXPECT_TRUE(info->GetHost("lo", out, sizeof(out)));
  EXPECT_STREQ(out, "10.0.0.0");
  EXPECT_TRUE(info->GetHost("hi", out, sizeof(out)));
  EXPECT_STREQ(out, "10.0.0.255");
}

TEST(QInfo, LineEndsInSetValuesStayInsideTheValue) {
  Sandbox box;
  auto info = IniFromText("k=1\n");
  for (const char* v : {"x\rinjected=1", "x\ninjected=1", "x\r\ninjected=1"}) {
    SCOPED_TRACE(v);
    ASSERT_TRUE(info->SetString("k", v));
    auto again = IniFromText(Written(*info, box.dir));
    EXPECT_FALSE(again->PathExists("injected"));
    EXPECT_EQ(again->GetChildCount(""), 1);
  }
}

TEST(QInfo, KeysWhoseNameIsCutToNothingAreRefused) {
  // A NUL byte cuts a name; one cut to nothing would be written as
  // '=value' and, read again, overwrite the key before it.
  Sandbox box;
  auto info = IniFromText(std::string("a=1\n\0\0x=6 4\nb=2\n", 16));
  EXPECT_EQ(info->GetChildCount(""), 2);
  EXPECT_EQ(info->GetInt("a"), 1);
  EXPECT_EQ(info->GetInt("b"), 2);
  EXPECT_TRUE(box.cap.Reported("key without a name in line 2")) << box.cap.All();
  auto again = IniFromText(Written(*info, box.dir));
  EXPECT_EQ(again->GetInt("a"), 1);
  EXPECT_EQ(again->GetChildCount(""), 2);
}

TEST(QInfo, DeletingTheRootIsRefused) {
  Sandbox box;
  auto info = IniFromText("a=1\n");
  EXPECT_FALSE(info->Delete(""));
  EXPECT_FALSE(info->Delete(nullptr));
  EXPECT_FALSE(info->IsModified());
  EXPECT_EQ(info->GetInt("a"), 1);
  EXPECT_EQ(Written(*info, box.dir), "a=1\n");
}

TEST(QInfo, WriterFormatAndHandWrittenRoundTrip) {
  Sandbox box;
  auto info = IniFromText(
      "  ;top comment\r\n"
      "\r\n"
      "alpha = 1\r\n"
      "bare\r\n"
      "group {\r\n"
      "\tinner=x y\r\n"
      "      ; inner comment\r\n"
      "sub\r\n{\r\nleaf=2\r\n}\r\n"
      "}\r\n"
      "tail=end");  // no final line end
  const std::string want =
      ";top comment\n"
      "alpha= 1\n"
      "bare=\n"
      "group\n{\n"
      "  inner=x y\n"
      "  ; inner comment\n"
      "  sub\n  {\n    leaf=2\n  }\n"
      "}\n"
      "tail=end\n";
  std::string out = Written(*info, box.dir);
  EXPECT_EQ(out, want);
  auto again = IniFromText(out);
  EXPECT_EQ(Written(*again, box.dir), want);
  EXPECT_STREQ(again->GetStringDirect("group.inner"), "x y");
}

TEST(QInfo, UserTreeNamedRootKeepsItsBlock) {
  Sandbox box;
  auto info = IniFromText("root\n{\n  k=1\n}\n");
  std::string out = Written(*info, box.dir);
  EXPECT_EQ(out, "root\n{\n  k=1\n}\n");
  EXPECT_EQ(IniFromText(out)->GetInt("root.k"), 1);
}

TEST(QInfo, LineEndsInSetValuesCannotAddKeys) {
  Sandbox box;
  auto info = IniFromText("");
  info->SetString("name", "evil\nadmin=1");
  std::string out = Written(*info, box.dir);
  auto again = IniFromText(out);
  EXPECT_FALSE(again->PathExists("admin"));
  EXPECT_STREQ(again->GetStringDirect("name"), "evil admin=1");
}

// A name that the reader would give back as something else (several keys, a
// value, a comment) would change the user's file on the next write.
TEST(QInfo, NamesThatCannotBeReadBackAreRefused) {
  Sandbox box;
  auto info = IniFromText("a\n{\n  b=1\n}\n");
  const char* bad[] = {"my car.x", "grp\nadmin", "a.k=v", "a.r~s", ";c", "{x", "}x", "\tx", "a.b\r"};
  for (const char* path : bad) {
    box.cap.Clear();
    EXPECT_FALSE(info->SetString(path, "1")) << path;
    EXPECT_TRUE(box.cap.Reported("can't be read back from an ini file")) << path;
  }
  EXPECT_FALSE(info->SetString(std::string(1024, 'n').c_str(), "1"));
  EXPECT_FALSE(info->IsModified());
  // Braces, tabs and ';' inside a word belong to it.
  EXPECT_TRUE(info->SetString("x{y.t\tab;z", "2"));
  std::string out = Written(*info, box.dir);
  EXPECT_EQ(out, "a\n{\n  b=1\n}\nx{y\n{\n  t\tab;z=2\n}\n");
  EXPECT_EQ(IniFromText(out)->GetInt("x{y.t\tab;z"), 2);
}

TEST(QInfo, LongWordsAndValuesAreCut) {
  Sandbox box;
  std::string longValue(3000, 'v');
  std::string longWord(1500, 'w');
  auto info = IniFromText("k=" + longValue + "\n" + longWord + "\n");
  qstring s;
  EXPECT_TRUE(info->GetString("k", s));
  EXPECT_EQ(s.Length(), QINFO_MAX_TEXT);
  EXPECT_EQ(info->GetChildCount(""), 3);  // the long word became two keys
}

TEST(QInfo, FirstBlockOnlyStopsAtTheFirstClose) {
  Sandbox box;
  auto info = IniFromText("a\n{\n  b=1\n}\nc=2\n", QInfo::FIRST_BLOCK_ONLY);
  EXPECT_EQ(info->GetInt("a.b"), 1);
  EXPECT_FALSE(info->PathExists("c"));
}

TEST(QInfo, FileLifecycle) {
  Sandbox box;
  testkit::WriteFile("prog.ini", "a=1\n");
  {
    QInfo info("prog.ini");
    EXPECT_TRUE(info.FileExists());
    EXPECT_EQ(info.GetInt("a"), 1);
    info.SetInt("a", 1);  // unchanged: nothing written at destruction
  }
  EXPECT_EQ(testkit::ReadFile("prog.ini"), "a=1\n");
  {
    QInfo info("prog.ini");
    info.SetInt("b", 2);
  }
  EXPECT_EQ(testkit::ReadFile("prog.ini"), "a=1\nb=2\n");  // written back when destroyed
  {
    QInfo info("missing.ini");
    EXPECT_FALSE(info.FileExists());
    EXPECT_TRUE(box.cap.Reported("QInfo: can't open 'missing.ini'"));
  }
  box.cap.Clear();
  { QInfo quiet("missing.ini", QInfo::QUIET); }
  EXPECT_TRUE(box.cap.Warnings().empty());
  QInfo info("prog.ini");
  info.SetInt("c", 3);
  EXPECT_FALSE(info.Write("no/such/dir/x.ini"));
  EXPECT_TRUE(box.cap.Reported("QInfo:Write(); file (no/such/dir/x.ini) can't be written"));
  EXPECT_TRUE(info.IsModified());  // the destructor tries again
  EXPECT_TRUE(info.Write(nullptr));
  EXPECT_FALSE(info.IsModified());
  EXPECT_TRUE(info.Write(nullptr));  // not modified: nothing to do
}

// The file is replaced only by a whole new text, and keeps its permissions.
TEST(QInfo, WriteKeepsTheUserFileWhenItFails) {
  Sandbox box;
  testkit::WriteFile("keep.ini", "a=1\n");
  std::filesystem::permissions("keep.ini", std::filesystem::perms(0640));
  {
    QInfo info("keep.ini");
    info.SetInt("b", 2);
    EXPECT_TRUE(info.Write(nullptr));
  }
  EXPECT_EQ(testkit::ReadFile("keep.ini"), "a=1\nb=2\n");
  EXPECT_EQ(std::filesystem::status("keep.ini").permissions(), std::filesystem::perms(0640));
  EXPECT_EXIT(WriteUnderSizeLimit("keep.ini"), testing::ExitedWithCode(0), "written=0 kept=1 clean=1");
  EXPECT_EQ(testkit::ReadFile("keep.ini"), "a=1\nb=2\n");
}

// A folder that takes no scratch file (here the scratch name is taken by a
// folder, which also holds as root) fails the write rather than cutting the
// writable file and writing it in place.
TEST(QInfo, WriteWithoutAScratchFileFailsAndKeepsTheFile) {
  Sandbox box;
  testkit::WriteFile("keep.ini", "a=1\n");
  std::filesystem::create_directory("keep.ini.qinfo~");
  QInfo info("keep.ini");
  info.SetInt("b", 2);
  EXPECT_FALSE(info.Write(nullptr));
  EXPECT_TRUE(box.cap.Reported("QInfo:Write(); file (keep.ini) can't be written"));
  EXPECT_TRUE(info.IsModified());
  EXPECT_EQ(testkit::ReadFile("keep.ini"), "a=1\n");
  std::filesystem::remove("keep.ini.qinfo~");
  EXPECT_TRUE(info.Write(nullptr));
  EXPECT_EQ(testkit::ReadFile("keep.ini"), "a=1\nb=2\n");
}

// A UTF-8 byte-order mark before the first key is not part of its name,
// from a file or from text; one anywhere else is kept as the bytes it is.
TEST(QInfo, ByteOrderMarkBeforeTheFirstKeyIsSkipped) {
  Sandbox box;
  testkit::WriteFile("bom.ini", "\xEF\xBB\xBFgrid\n{\n  count=2\n}\nname=\xEF\xBB\xBFx\n");
  QInfo info("bom.ini");
  EXPECT_TRUE(info.IsTree("grid"));
  EXPECT_EQ(info.GetInt("grid.count"), 2);
  EXPECT_STREQ(info.GetStringDirect("name"), "\xEF\xBB\xBFx");
  auto text = IniFromText(
      "\xEF\xBB\xBF"
      "a=1\n");
  EXPECT_EQ(text->GetInt("a", -1), 1);
  auto onlyMark = IniFromText("\xEF\xBB\xBF");
  EXPECT_EQ(onlyMark->GetChildCount(""), 0);
  EXPECT_TRUE(box.cap.Warnings().empty());
}

// A first name that begins with a byte-order mark (set, or read from the
// middle of a text) is written so that it reads back whole: the file then
// starts with a mark of its own, which the reader drops.
TEST(QInfo, AFirstNameStartingWithAByteOrderMarkReadsBack) {
  Sandbox box;
  const struct {
    const char* path;
    const char* file;
  } cases[] = {
      {"\xEF\xBB\xBFk", "\xEF\xBB\xBF\xEF\xBB\xBFk=1\n"},
      {"\xEF\xBB\xBF\xEF\xBB\xBFk", "\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBFk=1\n"},
      {"\xEF\xBB\xBFt.k", "\xEF\xBB\xBF\xEF\xBB\xBFt\n{\n  k=1\n}\n"},
      {"k\xEF\xBB\xBF", "k\xEF\xBB\xBF=1\n"},
  };
  for (const auto& c : cases) {
    QInfo info("", QInfo::QUIET);
    ASSERT_TRUE(info.SetInt(c.path, 1)) << c.path;
    ASSERT_TRUE(info.Write("mark.ini"));
    EXPECT_EQ(testkit::ReadFile("mark.ini"), c.file) << c.path;
    QInfo again("mark.ini");
    EXPECT_EQ(again.GetInt(c.path, -1), 1) << c.path;
  }
  // "~" with nothing before it is skipped; the word after it, a mark, is a
  // name of its own.
  auto text = IniFromText("~\xEF\xBB\xBF");
  ASSERT_TRUE(text->Write("mark.ini"));
  QInfo again("mark.ini");
  EXPECT_EQ(again.GetChildCount(""), 1);
  EXPECT_EQ(again.GetChildCount(""), text->GetChildCount(""));
}

TEST(QInfo, IteratorWalksPaths) {
  Sandbox box;
  auto info = IniFromText("a\n{\n  ;c\n  b=1\n  d\n  {\n    e=2\n  }\n}\nf=3\n");
  std::vector<std::string> flat, deep, sub;
  qstring p;
  QInfoIterator it(info.get());
  while (it.GetNext(p)) flat.push_back(p.cstr());
  QInfoIterator it2(info.get());
  while (it2.GetNext(p, true)) deep.push_back(p.cstr());
  QInfoIterator it3(info.get(), "a");
  while (it3.GetNext(p)) sub.push_back(p.cstr());
  EXPECT_EQ(flat, (std::vector<std::string>{"a", "f"}));
  EXPECT_EQ(deep, (std::vector<std::string>{"a", "a.b", "a.d", "a.d.e", "f"}));
  EXPECT_EQ(sub, (std::vector<std::string>{"a.b", "a.d"}));
}

TEST(QInfo, SortOrdersEachLevelKeepingComments) {
  Sandbox box;
  auto info = IniFromText("c=1\n;note\nb\n{\n  z=1\n  y=2\n}\na=3\n");
  info->Sort();
  EXPECT_TRUE(info->IsModified());
  EXPECT_EQ(Written(*info, box.dir), "a=3\n;note\nb\n{\n  y=2\n  z=1\n}\nc=1\n");
  // The steps, without the node addresses.
  std::string steps;
  for (const std::string& d : box.cap.Debug())
    steps += std::regex_replace(d, std::regex(" ?\\[?0x[0-9a-f]+( - 0x[0-9a-f]+\\])?"), "");
  EXPECT_EQ(steps,
            "Sort level ()\nCmp c - b\nSwap!\nNew root child\nCmp c - a\nSwap!\nRun again\n"
            "Cmp b - a\nSwap!\nNew root child\nCmp b - c\nRun again\nCmp a - b\nCmp b - c\n"
            "Sort level (b)\nCmp z - y\nSwap!\nNew root child\nRun again\nCmp y - z\n");
}

TEST(QInfo, DumpPrintsThroughDebug) {
  Sandbox box;
  QInfo info("dump.ini", QInfo::QUIET);
  info.SetString("a.b", "1");
  info.Dump("lbl");
  ASSERT_GE(box.cap.Debug().size(), 4u);
  EXPECT_EQ(box.cap.Debug()[0], "QInfo(dump.ini) [lbl]\n");
  EXPECT_EQ(box.cap.Debug()[1], "a=\n");
  EXPECT_EQ(box.cap.Debug()[2], "{\n");
  EXPECT_EQ(box.cap.Debug()[3], "  b=1\n");
  info.SetString("c", "");
  info.ReadText(";note\nbare\n", 11);
  testing::internal::CaptureStdout();
  info.DumpStdout();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "-----\ntree 'a'\nnode b=1\nnode c=\n(note)\nnode bare=<no value>\n-----\n");
  info.Write("dump.ini");
}

// Levels with many children are looked up through a name index: the same
// answers as a walk of the list, for duplicates, deleted nodes, long names,
// references, keys added later, sorting and paths of many parts.
TEST(QInfo, LargeLevelsAnswerLikeSmallOnes) {
  Sandbox box;
  std::string text = "block\n{\n";
  for (int i = 0; i < 40; i++) text += "  k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  text +=
      "  dup=first\n  dup=second\n"
      "  a_rather_long_key_name_of_thirty=long\n  a_rather_long_key_name_of_thirtx=other\n}\n"
      "base\n{\n";
  for (int i = 0; i < 20; i++) text += "  b" + std::to_string(i) + "=" + std::to_string(100 + i) + "\n";
  text += "  shared=base\n}\nderived~base\n{\n";
  for (int i = 0; i < 20; i++) text += "  d" + std::to_string(i) + "=" + std::to_string(200 + i) + "\n";
  text += "  shared=own\n}\nloop\n{\n  z=7\n  y~loop\n}\n";
  auto info = IniFromText(text);
  ASSERT_TRUE(box.cap.Warnings().empty()) << box.cap.All();

  for (int i = 0; i < 40; i++) EXPECT_EQ(info->GetInt(("block.k" + std::to_string(i)).c_str(), -1), i);
  EXPECT_EQ(info->GetInt("block.k40", -1), -1);
  EXPECT_EQ(info->GetInt("block.k", -1), -1);
  EXPECT_STREQ(info->GetStringDirect("block.dup"), "first");
  EXPECT_STREQ(info->GetStringDirect("block.a_rather_long_key_name_of_thirty"), "long");
  EXPECT_STREQ(info->GetStringDirect("block.a_rather_long_key_name_of_thirtx"), "other");
  EXPECT_FALSE(info->PathExists("block.a_rather_long_key_name_of_thirt"));
  EXPECT_EQ(info->GetInt("derived.b7", -1), 107);  // inherited
  EXPECT_EQ(info->GetInt("derived.d7", -1), 207);
  EXPECT_STREQ(info->GetStringDirect("derived.shared"), "own");
  EXPECT_EQ(info->GetInt("block.k3.deeper", -1), -1);  // a key has no children

  // A deleted first duplicate leaves the second to lookups, while FindNode
  // still sees the first; setting the name again takes the live one.
  ASSERT_TRUE(info->Delete("block.dup"));
  EXPECT_STREQ(info->GetStringDirect("block.dup"), "second");
  EXPECT_STREQ(info->FindNode("block.dup")->GetValue(), "first");
  ASSERT_TRUE(info->SetString("block.dup", "third"));
  EXPECT_STREQ(info->GetStringDirect("block.dup"), "third");
  EXPECT_STREQ(info->FindNode("block.dup")->GetValue(), "first");

  // Keys added after lookups (the index grows with them).
  for (int i = 40; i < 200; i++) ASSERT_TRUE(info->SetInt(("block.k" + std::to_string(i)).c_str(), i));
  for (int i = 0; i < 200; i++) EXPECT_EQ(info->GetInt(("block.k" + std::to_string(i)).c_str(), -1), i);
  EXPECT_EQ(info->GetChildCount("block"), 204);

  // Sorting relinks every level; lookups follow.
  info->Sort();
  EXPECT_STREQ(info->FindNode("block")->GetChild()->GetName().cstr(), "a_rather_long_key_name_of_thirtx");
  for (int i = 0; i < 200; i++) EXPECT_EQ(info->GetInt(("block.k" + std::to_string(i)).c_str(), -1), i);
  EXPECT_STREQ(info->GetStringDirect("block.dup"), "third");
  EXPECT_EQ(info->GetInt("derived.b19", -1), 119);

  // A tree that inherits its own parent: paths of any length.
  for (int parts : {3, 31, 32, 33, 60}) {
    std::string path = "loop";
    for (int i = 0; i < parts - 2; i++) path += ".y";
    path += ".z";
    EXPECT_EQ(info->GetInt(path.c_str(), -1), 7) << parts;
    EXPECT_TRUE(info->PathExists(path.c_str())) << parts;
  }
}

namespace {

// What every lookup of a path answers, gathered into one line.
std::string Answers(const QInfo& info, const std::string& path) {
  const char* p = path.c_str();
  std::ostringstream out;
  qstring v;
  const bool found = info.GetString(p, v, "<none>");
  out << found << '[' << v.cstr() << "] node=" << static_cast<const void*>(info.FindNode(p))
      << " exists=" << info.PathExists(p) << " tree=" << info.IsTree(p) << " key=" << info.IsKey(p)
      << " children=" << info.GetChildCount(p) << " int=" << info.GetInt(p, -7);
  return out.str();
}

// Every path of the tree and its fallbacks, each also cut, extended and
// bent into the odd forms that the index does not hold.
std::vector<std::string> PathsToAsk(QInfo& info) {
  std::vector<std::string> paths = {"", ".", "..", "missing", "a.", ".a", "a..b", "a.b.", "~", ";"};
  for (QInfo* t = &info; t; t = t->GetFallback()) {
    QInfoIterator it(t);
    qstring path;
    for (int n = 0; it.GetNext(path, true) && n < 5000; n++) {
      const std::string p = path.cstr();
      for (const std::string& q : {p, p + ".x", p + ".;", p + ".", "." + p, p + "..y",
                                   p.substr(0, p.size() / 2), p + "0", std::string(1, 'A') + p})
        paths.push_back(q);
    }
  }
  return paths;
}

// Checks that the answers with the tree's index (or whatever state the
// tree is in) are those of the walk alone, for every path asked.
void ExpectIndexAgreesWithWalk(QInfo& info, const std::string& what) {
  const std::vector<std::string> paths = PathsToAsk(info);
  std::vector<std::string> now;
  for (const std::string& p : paths) now.push_back(Answers(info, p));
  std::vector<QInfo*> chain;
  for (QInfo* t = &info; t; t = t->GetFallback()) chain.push_back(t);
  for (QInfo* t : chain) t->DropIndex();
  for (size_t i = 0; i < paths.size(); i++)
    ASSERT_EQ(now[i], Answers(info, paths[i])) << what << ": path '" << paths[i] << "'";
}

}  // namespace

TEST(QInfo_PathIndex, AnswersAsTheWalkDoes) {
  Sandbox box;
  struct Case {
    const char* name;
    const char* text;
    bool indexed;  // whether the tree gets an index
  };
  const Case cases[] = {
      {"plain", "a=1\nb\n{\n  c=2\n  d\n  {\n    e=3\n  }\n}\nflag\n", true},
      {"duplicates", "k=1\nk=2\nt\n{\n  x=1\n}\nt\n{\n  x=2\n  y=3\n}\nt=5\n", true},
      {"a key and a tree of one name", "t=1\nt\n{\n  u=2\n}\n", true},
      {"tree values", "t=top\n{\n  u=2\n}\nempty\n{\n}\n", true},
      {"comments", "; one\na\n{\n  ; two\n  b=1\n}\n", true},
      {"long names",
       "a_rather_long_key_name_of_thirty_two\n{\n  another_name_longer_than_eight=1\n  x=2\n}\n", true},
      {"many children",
       "big\n{\n  k0=0\n  k1=1\n  k2=2\n  k3=3\n  k4=4\n  k5=5\n  k6=6\n  k7=7\n  k8=8\n  k9=9\n  "
       "k1=dup\n}\n",
       true},
      {"deep", "a\n{\nb\n{\nc\n{\nd\n{\ne\n{\nf\n{\ng=7\n}\n}\n}\n}\n}\n}\n", true},
      {"odd characters", "a\tb=1\n*x=2\n[s]=3\nt\n{\n  ~=4\n}\n", true},
      {"references", "base\n{\n  m=1\n  n=2\n}\nd~base\n{\n  m=3\n}\n", false},
      {"empty", "", true},
  };
  for (const Case& c : cases) {
    auto info = IniFromText(c.text);
    EXPECT_EQ(info->HasIndex(), c.indexed) << c.name;
    ExpectIndexAgreesWithWalk(*info, c.name);
  }
}

TEST(QInfo_PathIndex, DeletedNodesAndFallbacks) {
  Sandbox box;
  const char* text = "k=1\nk=2\nt\n{\n  x=1\n  x=2\n  y=3\n}\nu\n{\n  v=1\n}\n";
  // Deleted nodes, then the index made again over them.
  auto info = IniFromText(text);
  ASSERT_TRUE(info->Delete("k"));
  ASSERT_TRUE(info->Delete("t.x"));
  ASSERT_TRUE(info->Delete("u"));
  EXPECT_FALSE(info->HasIndex());  // stale after the changes
  info->BuildIndex();
  EXPECT_TRUE(info->HasIndex());
  EXPECT_STREQ(info->GetStringDirect("k"), "2");
  EXPECT_STREQ(info->GetStringDirect("t.x"), "2");
  EXPECT_EQ(info->GetInt("u.v", -1), -1);  // lookups of values pass a deleted tree by
  ExpectIndexAgreesWithWalk(*info, "deleted");

  // A chain of three trees, each with its own index or none.
  for (int mask = 0; mask < 8; mask++) {
    auto a = IniFromText("a=1\nshared\n{\n  s=a\n}\n");
    QInfo* b = new QInfo("", QInfo::QUIET);
    const std::string bt = "b=2\nshared\n{\n  s=b\n  t=b\n}\nonlyb\n{\n  z=1\n}\n";
    b->ReadText(bt.data(), bt.size());
    QInfo* c = new QInfo("", QInfo::QUIET);
    const std::string ct = "c=3\nshared=c\nonlyb\n{\n  z=2\n  w=3\n}\nref~onlyb\n";
    c->ReadText(ct.data(), ct.size());
    b->SetFallback(c);
    a->SetFallback(b);
    QInfo* trees[] = {a.get(), b, c};
    for (int i = 0; i < 3; i++)
      if (mask & (1 << i)) trees[i]->DropIndex();
    EXPECT_STREQ(a->GetStringDirect("shared.t"), "b");
    EXPECT_STREQ(a->GetStringDirect("onlyb.w"), "3");
    EXPECT_STREQ(a->GetStringDirect("shared"), "c");  // the first tree with a value answers
    ExpectIndexAgreesWithWalk(*a, "chain " + std::to_string(mask));
  }
}

// Random edits through every changing call; after each the answers must be
// those of the walk (a change that leaves the index in use although it
// changed the tree shows here).
TEST(QInfo_PathIndex, RandomEditsKeepAnswersRight) {
  Sandbox box;
  uint32_t seed = 12345;
  auto rnd = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const char* names[] = {"a", "b", "c", "dup", "k", "long_name_beyond_eight"};
  auto randomPath = [&] {
    std::string p = names[rnd(6)];
    for (uint32_t depth = rnd(3); depth > 0; depth--) p += std::string(".") + names[rnd(6)];
    return p;
  };
  for (int round = 0; round < 20; round++) {
    auto info = IniFromText("a=1\ndup=1\ndup\n{\n  k=2\n}\nb\n{\n  c=3\n  dup=4\n  dup=5\n}\n");
    for (int step = 0; step < 40; step++) {
      info->BuildIndex();
      ASSERT_TRUE(info->HasIndex());
      std::string what;
      switch (rnd(7)) {
        case 0:
        case 1: {
          const std::string p = randomPath();
          info->SetString(p.c_str(), std::to_string(step).c_str());
          what = "set " + p;
          break;
        }
        case 2: {
          const std::string p = randomPath();
          info->Delete(p.c_str());
          what = "delete " + p;
          break;
        }
        case 3:
          info->Sort();
          what = "sort";
          break;
        case 4: {
          const std::string more = std::string(names[rnd(6)]) + "=read\n" + names[rnd(6)] + "\n{\n  " +
                                   names[rnd(6)] + "=inner\n}\n";
          info->ReadText(more.data(), more.size());
          what = "read";
          break;
        }
        case 5: {
          // A value changed in place keeps the index.
          const std::string p = randomPath();
          if (info->IsKey(p.c_str())) info->SetString(p.c_str(), "again");
          what = "value " + p;
          break;
        }
        default: {
          QInfo* fb = new QInfo("", QInfo::QUIET);
          const std::string t = std::string(names[rnd(6)]) + "=fb\n";
          fb->ReadText(t.data(), t.size());
          info->SetFallback(fb);
          what = "fallback";
          break;
        }
      }
      ExpectIndexAgreesWithWalk(
          *info, "round " + std::to_string(round) + " step " + std::to_string(step) + " " + what);
      if (HasFailure()) return;
    }
  }
}

TEST(QInfo_PathIndex, EditedNodesNeedTheIndexMadeAgain) {
  Sandbox box;
  auto info = IniFromText("t\n{\n  a=1\n}\n");
  ASSERT_TRUE(info->HasIndex());
  auto* n = new QInfoNode(QInfoNode::KEY, "b");
  n->SetValue("2");
  info->FindNode("t")->AddChild(n);
  info->BuildIndex();  // as the header asks of code that edits nodes
  EXPECT_STREQ(info->GetStringDirect("t.b"), "2");
  ExpectIndexAgreesWithWalk(*info, "edited");
}

TEST(QInfo, ValuesOfReadNodesCanBeSetAgain) {
  Sandbox box;
  auto info = IniFromText("; note\nt\n{\n  a=1\n  b=22\n}\nk=first\nk2\n");
  // Read values live with the tree; setting, clearing and deleting them must
  // leave every other value as it was.
  EXPECT_TRUE(info->SetString("t.a", "a much longer value than the one read"));
  info->FindNode("k")->SetValue(nullptr);
  info->FindNode("k2")->SetValue("v", 1);
  EXPECT_TRUE(info->Delete("t.b"));
  EXPECT_TRUE(info->SetString("t.b", "back"));
  EXPECT_STREQ(info->GetStringDirect("t.a"), "a much longer value than the one read");
  EXPECT_STREQ(info->GetStringDirect("t.b"), "back");
  EXPECT_EQ(info->FindNode("k")->GetValue(), nullptr);
  EXPECT_STREQ(info->GetStringDirect("k2"), "v");
  EXPECT_STREQ(info->GetRoot()->GetChild()->GetValue(), " note");
  // A second read into the same tree adds to it.
  const std::string more = "t\n{\n  c=3\n}\n";
  info->ReadText(more.data(), more.size());
  EXPECT_STREQ(info->GetStringDirect("t.a"), "a much longer value than the one read");
}
