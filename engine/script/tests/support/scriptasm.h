// A small assembler for compiled scripts, for tests and benchmarks: one
// instruction per line, written the way the instruction set reads, turned
// into the compiled-file layout through QScriptCodeWriter.
//
//   ; comment                     ("#" too)
//   loop:                         a label: the offset of the next instruction
//   addvar int 0 global           sections: local, global, shared or a number
//   pushconst int 5               constants: ints, floats, 'text' (\n \t \' \\)
//   pushconst int @loop           an int constant holding a label's offset
//   pushvar int 0                 "pushvar val"; pushvaroffset for "pushvar offset"
//   = int 0                       also: assign, assignoffset T id
//   + - * / % == != < > <= >= || &&
//   convert float   killvar int 0   pop   popat   copytop   copyat
//   lock   unlock   extfunc sqrt (or a number)   interrupt   goto   end
//   jump @loop                    pushconst int @loop, pushconst int 0, goto
//   checkindex 3                  the index check of an array of 3
//                                 (QScriptCodeWriter::IndexCheck); the
//                                 listing shows that sequence so again
//   word 31                       a raw 32-bit word (for malformed code)
//
// Types are int, float, string, file or a number.
#pragma once

#include <engine/script/qscriptheader.h>

#include <cstdint>
#include <string>
#include <vector>

namespace scriptasm {

// The default header: "VScript", 950.
QScriptHeader DefaultHeader();

// Assembles a program (header first); false with a message naming the line
// on an unknown mnemonic, operand or label.
bool Assemble(const std::string& text, std::vector<uint8_t>* out, std::string* error,
              const QScriptHeader& header = DefaultHeader());
// The same; prints the message to stderr and answers empty bytes on error.
std::vector<uint8_t> Asm(const std::string& text, const QScriptHeader& header = DefaultHeader());

// The instructions of a compiled file in the assembler's own syntax (one
// per line, jump constants as plain ints); "" when the file does not read.
std::string Disassemble(const std::vector<uint8_t>& bytes, const QScriptHeader& header = DefaultHeader());

}  // namespace scriptasm
