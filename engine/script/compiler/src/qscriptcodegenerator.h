// Writes the compiled file of a finished block tree: the header, one short
// instruction sequence per block, the end word. Jump addresses are written
// where they are known and patched in when their target is emitted. The
// file is built in memory and written whole, so a failed generation leaves
// no partial file behind.
//
// Thread: the one that compiles.
#pragma once

#include <engine/script/qscriptheader.h>
#include <engine/script/qscriptlinetable.h>

#include <cstdint>
#include <vector>

class QScriptCodeWriter;
namespace QScriptCompBlocks {
class BaseBlock;
class Scope;
}  // namespace QScriptCompBlocks

class QScriptCodeGenerator {
 public:
  explicit QScriptCodeGenerator(const QScriptHeader& header_) : header(header_) {}

  // The path must end in ".vcx"; false (reported) when it does not, when a
  // block cannot be written, or when the file cannot be written.
  bool Generate(const char* path, QScriptCompBlocks::Scope* root);
  // The compiled file in memory; false when a block cannot be written.
  bool GenerateCode(QScriptCompBlocks::Scope* root, std::vector<uint8_t>* code);
  bool EmitScope(QScriptCompBlocks::Scope* scope, QScriptCodeWriter& out);
  bool EmitBlock(QScriptCompBlocks::BaseBlock* block, QScriptCodeWriter& out);
  // Statement lines of the last generation (file indices as the blocks
  // carry them; the caller fills in the file names).
  QScriptLineTable& Lines() { return lines; }
  // Where the last failed generation stopped: the source line and file
  // index of the statement whose block could not be written (line 0 when
  // none is known), and what was wrong with it ("" when nothing more is
  // known).
  int FailedLine() const { return failedLine; }
  int FailedFile() const { return failedFile; }
  const char* FailedReason() const { return failedReason; }

 private:
  // Notes the statement that failed, once per generation (the innermost
  // first).
  void NoteFailure(const QScriptCompBlocks::BaseBlock* block);

  QScriptHeader header;
  QScriptLineTable lines;
  int failedLine = 0;
  int failedFile = -1;
  const char* failedReason = "";
};
