// The reference of the script language as text files, written from the
// descriptions the compiler uses and the type registry, so that it always
// matches the running engine.
//
// scriptfuncs.txt: every external function (the seven built-ins, then the
// engine's functions, each in ascending id order) as its call form, its
// result ("Returns:") unless void, and its comment. scripttypes.txt: every
// registered type in ascending id order, with whether it may be shared and
// its comment. Files are written whole in binary mode (line feeds only); an
// existing file is replaced.
#pragma once

#include <engine/script/qscriptexfuncinfo.h>
#include <tessel/qstring.h>

#include <cstdio>
#include <string>
#include <vector>

class QScriptStackTypeBase;
class QScriptTypeRegistry;

// The reference for script writers (data/scripts/functions.md): every
// function in families, with its call form, result and comment, then every
// value type; Markdown, from the same descriptions as the files below. The
// file goes on after it with a section of its own (VScriptReferenceNotes).
std::string VScriptFunctionReference(const QScriptTypeRegistry* types);
// The heading of the section that follows the written reference in
// data/scripts/functions.md.
inline constexpr const char* VScriptReferenceNotes = "\n## What no function gives: laps, lap times, places\n";

// False (nothing written) when the file cannot be created or written.
bool VScriptWriteFunctionDocs(const char* path, const QScriptTypeRegistry* types);
bool VScriptWriteTypeDocs(const char* path, const QScriptTypeRegistry* types);

// One function's entry: the pattern with blanks for dots and each "$" as
// "(type[size])", "Returns:" and the result type unless void, the comment.
void VScriptWriteFunctionDoc(FILE* f, const char* pattern, const QScriptTypeSize& result,
                             const std::vector<QScriptTypeSize>& params, const char* comment,
                             const QScriptTypeRegistry* types);
void VScriptWriteTypeDoc(FILE* f, const QScriptStackTypeBase* type);
// The call form of a pattern (the entry's first line, without its line
// feed).
qstring VScriptCallForm(const char* pattern, const std::vector<QScriptTypeSize>& params,
                        const QScriptTypeRegistry* types);
