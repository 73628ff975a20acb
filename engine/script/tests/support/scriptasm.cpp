/*
 * Turns assembler text into compiled script bytes and lists such bytes as text again. Assemble
 * cuts a line into words, looks the first one up and hands the instruction to a QScriptCodeWriter;
 * label references are written as placeholders and patched once the whole text is read.
 * Disassemble goes the other way through QScriptCodeReader. Both share kMnemonics and kTypes, so
 * an opcode absent from the table is refused by the one and listed as "?" by the other.
 */
#include "scriptasm.h"

#include <engine/script/qscriptbuiltins.h>
#include <engine/script/qscriptcodereader.h>
#include <engine/script/qscriptcodewriter.h>
#include <engine/script/qscriptdefs.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace scriptasm {
namespace {

struct Mnemonic {
  const char* name;
  int opcode;
};

// Spellings of each opcode; the first one is the disassembler's.
const Mnemonic kMnemonics[] = {
    {"assignoffset", QSCRIPT_OP_ASSIGN_OFFSET},
    {"=", QSCRIPT_OP_ASSIGN},
    {"assign", QSCRIPT_OP_ASSIGN},
    {"+", QSCRIPT_OP_ADD},
    {"-", QSCRIPT_OP_SUB},
    {"*", QSCRIPT_OP_MUL},
    {"/", QSCRIPT_OP_DIV},
    {"%", QSCRIPT_OP_MOD},
    {"==", QSCRIPT_OP_EQUAL},
    {"!=", QSCRIPT_OP_NOT_EQUAL},
    {"<", QSCRIPT_OP_LESS},
    {">", QSCRIPT_OP_GREATER},
    {"<=", QSCRIPT_OP_LESS_EQUAL},
    {">=", QSCRIPT_OP_GREATER_EQUAL},
    {"||", QSCRIPT_OP_OR},
    {"&&", QSCRIPT_OP_AND},
    {"convert", QSCRIPT_OP_CONVERT},
    {"addvar", QSCRIPT_OP_ADDVAR},
    {"killvar", QSCRIPT_OP_KILLVAR},
    {"pushconst", QSCRIPT_OP_PUSHCONST},
    {"pushvar", QSCRIPT_OP_PUSHVAR},
    {"pushvaroffset", QSCRIPT_OP_PUSHVAR_OFFSET},
    {"pop", QSCRIPT_OP_POP},
    {"popat", QSCRIPT_OP_POP_AT},
    {"copytop", QSCRIPT_OP_COPY_TOP},
    {"copyat", QSCRIPT_OP_COPY_AT},
    {"lock", QSCRIPT_OP_LOCK_VARS},
    {"unlock", QSCRIPT_OP_UNLOCK_VARS},
    {"extfunc", QSCRIPT_OP_EXTFUNC},
    {"interrupt", QSCRIPT_OP_INTERRUPT},
    {"goto", QSCRIPT_OP_GOTO},
    {"end", QSCRIPT_OP_END},
};

const std::map<std::string, int> kTypes = {{"int", QSCRIPT_TYPE_INT},
                                           {"float", QSCRIPT_TYPE_FLOAT},
                                           {"string", QSCRIPT_TYPE_STRING},
                                           {"file", QSCRIPT_TYPE_FILE}};
const std::map<std::string, int> kSections = {
    {"local", QSCRIPT_SECTION_LOCAL}, {"global", QSCRIPT_SECTION_GLOBAL}, {"shared", QSCRIPT_SECTION_SHARED}};
const std::map<std::string, int> kFunctions = {{"open", QSCRIPT_BUILTIN_OPEN},
                                               {"write", QSCRIPT_BUILTIN_WRITE},
                                               {"sqrt", QSCRIPT_BUILTIN_SQRT},
                                               {"pow", QSCRIPT_BUILTIN_POW},
                                               {"substring", QSCRIPT_BUILTIN_SUBSTRING},
                                               {"length", QSCRIPT_BUILTIN_LENGTH},
                                               {"find", QSCRIPT_BUILTIN_FIND}};

// Base 0 lets strtoll take 0x1f as 31 and 010 as 8; an empty text or leftover characters, as in
// 12x, are refused. The value is cut to its low 32 bits, so 0xffffffff becomes -1.
bool Number(const std::string& t, int32_t* v) {
  char* end = nullptr;
  long long n = std::strtoll(t.c_str(), &end, 0);
  if (t.empty() || *end) return false;
  *v = static_cast<int32_t>(n);
  return true;
}

// A name wins over a number; the fallback to Number lets a program use a type, section or function
// that has no name here. When both fail, *v stays untouched.
bool Named(const std::map<std::string, int>& names, const std::string& t, int32_t* v) {
  auto it = names.find(t);
  if (it != names.end()) {
    *v = it->second;
    return true;
  }
  return Number(t, v);
}

// Splits a line into words; a quoted text is one word with its quotes
// (escapes decoded).
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      i++;
      continue;
    }
    // A comment mark counts only where a word would start: in a;b the semicolon belongs to the
    // word.
    if (line[i] == ';' || line[i] == '#') break;
    std::string w;
    // The quotes stay on so that Assemble can tell '5' from 5, and so that '' is still a word, two
    // characters long. The closing one is added even when the line ends first.
    if (line[i] == '\'') {
      w += '\'';
      for (i++; i < line.size() && line[i] != '\''; i++) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          char c = line[++i];
          w += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
          w += line[i];
        }
      }
      w += '\'';
      i++;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') w += line[i++];
    }
    words.push_back(w);
  }
  return words;
}

}  // namespace

QScriptHeader DefaultHeader() {
  QScriptHeader h;
  h.text = QSCRIPT_HEADER_TEXT;
  h.version = QSCRIPT_VERSION;
  return h;
}

bool Assemble(const std::string& text, std::vector<uint8_t>* out, std::string* error,
              const QScriptHeader& header) {
  QScriptCodeWriter w(header);
  std::map<std::string, int> labels;
  std::vector<std::pair<int, std::string>> fixups;  // word offset, label
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNo) + ": " + why + " in '" + line + "'";
    return false;
  };
  while (std::getline(in, line)) {
    lineNo++;
    std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    const std::string& m = words[0];
    if (m.size() > 1 && m.back() == ':') {
      // Pos is where the next instruction will go; a label given twice keeps its last place.
      labels[m.substr(0, m.size() - 1)] = w.Pos();
      if (words.size() > 1) return fail("text after a label");
      continue;
    }
    int32_t a[3] = {0, 0, 0};
    if (m == "word") {
      if (words.size() != 2 || !Number(words[1], &a[0])) return fail("bad word");
      w.Word(a[0]);
      continue;
    }
    if (m == "checkindex") {
      if (words.size() != 2 || !Number(words[1], &a[0])) return fail("checkindex needs a size");
      w.IndexCheck(a[0]);
      continue;
    }
    if (m == "jump") {
      if (words.size() != 2 || words[1][0] != '@') return fail("jump needs @label");
      fixups.push_back({w.PushTarget(), words[1].substr(1)});
      // goto takes a target and a condition and jumps when the condition is 0, as the exit of a
      // while loop does, so this constant 0 makes the jump unconditional.
      w.PushInt(0);
      w.Op(QSCRIPT_OP_GOTO);
      continue;
    }
    int opcode = -1;
    for (const Mnemonic& mn : kMnemonics)
      if (m == mn.name) opcode = mn.opcode;
    if (opcode < 0) return fail("unknown mnemonic");
    const int operands = QScriptOperandCount(opcode);
    // pushconst leaves the general path because what follows its type depends on how the value is
    // written: a label, a quoted text, or else a float or a number.
    if (opcode == QSCRIPT_OP_PUSHCONST) {
      if (words.size() != 3 || !Named(kTypes, words[1], &a[0]))
        return fail("pushconst needs a type and a value");
      const std::string& v = words[2];
      w.Op(opcode, a[0]);
      if (v[0] == '@') {
        // Taken after Op and before Word, Pos is the offset of the value itself; the -1 holds the
        // place until the label is known.
        fixups.push_back({w.Pos(), v.substr(1)});
        w.Word(-1);
      } else if (v[0] == '\'') {
        w.String(v.data() + 1, v.size() - 2);
      } else if (a[0] == QSCRIPT_TYPE_FLOAT) {
        w.Float(std::strtof(v.c_str(), nullptr));
      } else {
        if (!Number(v, &a[1])) return fail("bad constant");
        w.Word(a[1]);
      }
      continue;
    }
    if (static_cast<int>(words.size()) != operands + 1) return fail("wrong operand count");
    // Operand 0 is a type, 1 a plain number and 2 a section, as in addvar int 0 global; extfunc is
    // the exception, its operand being a function.
    for (int i = 0; i < operands; i++) {
      const std::string& t = words[static_cast<size_t>(i) + 1];
      bool ok;
      if (opcode == QSCRIPT_OP_EXTFUNC)
        ok = Named(kFunctions, t, &a[i]);
      else if (i == 0)
        ok = Named(kTypes, t, &a[i]);
      else if (i == 2)
        ok = Named(kSections, t, &a[i]);
      else
        ok = Number(t, &a[i]);
      if (!ok) return fail("bad operand '" + t + "'");
    }
    if (opcode == QSCRIPT_OP_END)
      w.End();
    else
      w.Op(opcode, a[0], a[1], a[2]);
  }
  // Labels are resolved only now because a jump may go forward to one further down. The error
  // carries no line number, since the text has been read to its end by then.
  for (const auto& [pos, label] : fixups) {
    auto it = labels.find(label);
    if (it == labels.end()) {
      *error = "unknown label '" + label + "'";
      return false;
    }
    w.PatchWord(pos, it->second);
  }
  if (!w.Ok()) {
    *error = "the writer refused the program";
    return false;
  }
  *out = w.Bytes();
  return true;
}

std::vector<uint8_t> Asm(const std::string& text, const QScriptHeader& header) {
  std::vector<uint8_t> out;
  std::string error;
  if (!Assemble(text, &out, &error, header)) {
    std::fprintf(stderr, "scriptasm: %s\n", error.c_str());
    out.clear();
  }
  return out;
}

std::string Disassemble(const std::vector<uint8_t>& bytes, const QScriptHeader& header) {
  QScriptCodeReader reader;
  if (!reader.Read(bytes.data(), bytes.size(), header)) return "";
  // Looks kTypes up by value; a type without a name is listed as its number.
  auto typeName = [](int t) {
    for (const auto& [name, id] : kTypes)
      if (id == t) return name;
    return std::to_string(t);
  };
  // An index check as QScriptCodeWriter::IndexCheck writes it, listed as
  // the one line that assembles into it.
  const std::vector<QScriptInstruction>& ins = reader.Instructions();
  auto isConst = [&](size_t i, int32_t v) {
    return ins[i].opcode == QSCRIPT_OP_PUSHCONST && ins[i].operands[0] == QSCRIPT_TYPE_INT &&
           ins[i].intValue == v;
  };
  // The sequence keeps the index on the stack, tests index >= size and index < 0, and jumps past
  // itself when neither holds: for size 3, index 2 gives 0 || 0 and jumps, while index 3 gives 1
  // and falls into the last three instructions. In ops, -1 marks a constant, which is checked by
  // type or value below.
  auto isIndexCheck = [&](size_t i) {
    const int ops[14] = {-1,
                         -1,
                         -1,
                         QSCRIPT_OP_COPY_AT,
                         QSCRIPT_OP_GREATER_EQUAL,
                         -1,
                         -1,
                         QSCRIPT_OP_COPY_AT,
                         QSCRIPT_OP_LESS,
                         QSCRIPT_OP_OR,
                         QSCRIPT_OP_GOTO,
                         -1,
                         -1,
                         QSCRIPT_OP_SUB};
    // The first constant must be the offset of the instruction after the sequence, so 15
    // instructions are needed; a check that ends the code is listed instruction by instruction.
    if (i + 14 >= ins.size() || !isConst(i, ins[i + 14].pos) || ins[i + 1].opcode != QSCRIPT_OP_PUSHCONST ||
        ins[i + 1].operands[0] != QSCRIPT_TYPE_INT || !isConst(i + 2, 2) || !isConst(i + 5, 0) ||
        !isConst(i + 6, 3) || !isConst(i + 11, 0) || ins[i + 12].opcode != QSCRIPT_OP_PUSHCONST ||
        ins[i + 12].operands[0] != QSCRIPT_TYPE_STRING || !ins[i + 12].text.empty())
      return false;
    for (size_t k = 0; k < 14; k++)
      if (ops[k] >= 0 && ins[i + k].opcode != ops[k]) return false;
    return true;
  };
  std::string text;
  for (size_t at = 0; at < ins.size(); at++) {
    if (isIndexCheck(at)) {
      text += "checkindex " + std::to_string(ins[at + 1].intValue) + "\n";
      // 13 here and the loop's own step make 14, the length of the sequence.
      at += 13;
      continue;
    }
    const QScriptInstruction& in = ins[at];
    const char* name = "?";
    for (const Mnemonic& mn : kMnemonics) {
      if (mn.opcode == in.opcode) {
        name = mn.name;
        break;
      }
    }
    text += name;
    const int operands = QScriptOperandCount(in.opcode);
    // The operand of extfunc is a function id and must not go through typeName: an id equal to a
    // type's number would be listed as that type.
    for (int i = 0; i < operands; i++)
      text += " " + ((i == 0 && in.opcode != QSCRIPT_OP_EXTFUNC) ? typeName(in.operands[i])
                                                                 : std::to_string(in.operands[i]));
    if (in.opcode == QSCRIPT_OP_PUSHCONST) {
      if (in.operands[0] == QSCRIPT_TYPE_INT) {
        text += " " + std::to_string(in.intValue);
      } else if (in.operands[0] == QSCRIPT_TYPE_FLOAT) {
        char f[32];
        // %g keeps six significant digits: 1234567 is listed as 1.23457e+06.
        std::snprintf(f, sizeof(f), " %g", static_cast<double>(in.floatValue));
        text += f;
      } else {
        text += " '" + in.text + "'";
      }
    }
    text += "\n";
  }
  return text;
}

}  // namespace scriptasm
