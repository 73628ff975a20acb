// Text work of the gpu layer that needs no OpenGL: turning a program file
// into the text the GLSL compiler gets (options, entry point, annotations
// taken out) and mapping the compiler's listing back to the file's lines.
#pragma once

#include <string>
#include <vector>

namespace platform {
namespace gpusource {

struct Annotation {
  std::string parameter;
  std::string name;
  std::vector<int> values;
};

struct Prepared {
  std::string text;  // what the compiler gets
  // Lines added after line `after` of the file (0: before the first line);
  // they shift every later line down by `added`.
  int after = 0;
  int added = 0;
  std::vector<Annotation> annotations;
  std::string error;  // why Prepare refused (an option or the entry point)
};

// False (with out->error) for an option or entry point that cannot become a
// line of GLSL (not a name, or a value holding a line break).
bool Prepare(const std::string& source, const char* entry, const char* const* options, Prepared* out);

// The line of the file that line `line` of the prepared text came from.
int FileLine(const Prepared& p, int line);

// The driver's listing with every line that starts with a source position
// ("0:12(5): ", "0(12) : ", "ERROR: 0:12: ") rewritten as "name(L) : " with
// L the file's line. Other lines stay as they are.
std::string RewriteListing(const std::string& log, const std::string& name, const Prepared& p);

// Whether text is a C identifier.
bool IsIdentifier(const char* text);

// The text as the compiler's preprocessor keeps it: comments become blanks,
// and the lines of a conditional group ("#if", "#ifdef", "#ifndef",
// "#elif", "#else", "#endif") that the preprocessor leaves out become empty
// lines, with the "#define" and "#undef" lines above them followed, the
// options' included. The other directive lines become empty too, except a
// "#define" that stays, whose body the compiler may meet where the name is
// used. A group whose condition cannot be decided here (a name the driver
// may define, such as an extension's, or an expression this reader does not
// take) is left out as well: the driver judges what stands in it.
std::string KeptText(const std::string& text);

// The first word of the text that the compiler keeps (KeptText) and that
// only a program of another kind may use (0 vertex, 1 fragment, 2
// geometry): a fragment program's output or discard in a vertex program, a
// vertex input or the position in a fragment program, a geometry program's
// vertex emission in either. Null when there is none. The driver is not
// given such a text: it is the wrong kind of program, whatever the driver
// would make of it. A file that keeps the parts of several kinds apart in
// conditional groups is judged by the part its options keep.
const char* WordOfAnotherKind(const std::string& text, int kind);

}  // namespace gpusource
}  // namespace platform
