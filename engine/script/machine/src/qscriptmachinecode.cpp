#include "qscriptmachinecode.h"

#include <engine/script/qscriptbuiltins.h>

#include <algorithm>

using qscript_detail::CodeWord;
using qscript_detail::IsNumberType;

void QScriptMachineCode::Clear() {
  insns.clear();
  insns.shrink_to_fit();
  indexAt.clear();
  indexAt.shrink_to_fit();
  places.clear();
  image = nullptr;
  size = 0;
  codeStart = 0;
  built = false;
}

void QScriptMachineCode::Build(const uint8_t* image_, size_t size_, size_t codeStart_, bool numbers_) {
  Clear();
  image = image_;
  size = size_;
  codeStart = codeStart_;
  numbers = numbers_;
  built = true;
  labels = nullptr;
  scratch[1] = Insn{};
  scratch[1].offset = -1;
  // Records take some fifty bytes per byte of code: code beyond the limit
  // is decoded one instruction at a time as it runs.
  if (size - std::min(codeStart, size) > MAX_DECODED_BYTES) return;
  indexAt.assign(size + 1, -1);
  // Every instruction from the code start to the end of the file, also
  // behind an end instruction (functions may follow the main code). The
  // last record is always a fault: the file ends there.
  size_t offset = codeStart;
  for (;;) {
    Insn insn;
    const size_t after = Decode(offset, &insn, true);
    if (offset <= size) indexAt[offset] = static_cast<int32_t>(insns.size());
    insns.push_back(insn);
    if (after == 0) break;
    offset = after;
  }
  if (numbers) {
    // Index checks first: the joined forms take them in.
    int32_t size;
    for (size_t i = 0; i < insns.size(); i++) {
      if (!IsIndexCheck(i, &size)) continue;
      Insn& c = insns[i];
      c.handler = H_CHECK_INDEX;
      c.checkSize = size;
      c.limit = size > 0 ? static_cast<uint32_t>(size) : 0;
      c.target = static_cast<int32_t>(i + INDEX_CHECK_RECORDS);
      c.steps = INDEX_CHECK_STEPS;
      c.span = INDEX_CHECK_RECORDS;
      c.typeAfter = QSCRIPT_TYPE_INT;
    }
    for (size_t i = 0; i < insns.size(); i++) JoinAt(i);
  }
  // Jumps into a function's entry or exit run on into it: the records at
  // their targets are known only once every record is joined.
  for (Insn& insn : insns) {
    if (insn.target < 0) continue;
    const uint16_t there = insns[static_cast<size_t>(insn.target)].handler;
    if (insn.handler == H_CALL1 && there == H_ENTER) insn.handler = H_CALL1_ENTER;
    if (insn.handler == H_CALL2 && there == H_ENTER) insn.handler = H_CALL2_ENTER;
    if (insn.handler == H_KILL_JUMP && there == H_LEAVE) insn.handler = H_KILL_LEAVE;
    if (insn.handler == H_JUMP && there == H_BRANCH) insn.handler = H_JUMP_BRANCH;
  }
  for (size_t i = 0; i + 1 < insns.size(); i++) {
    Insn& insn = insns[i];
    // A function's one local returned as its value.
    if (insn.handler == H_PUSHVAR_NUM && insns[i + 1].handler == H_KILL_LEAVE && insns[i + 1].a == insn.a &&
        insns[i + 1].b == insn.b)
      insn.handler = H_PUSH_KILL_LEAVE;
    // A function's entry and its first test, on its parameter only: the
    // test reads the value that entered.
    if (insn.handler == H_ENTER && i + 4 < insns.size() && insns[i + 4].handler == H_BRANCH) {
      const Insn& test = insns[i + 4];
      insn.enterBranch = true;
      for (int k = 1; k <= 2; k++)
        if ((test.varMask >> k & 1) != 0 && (test.id[k] != insn.id[2] || test.type[k] != insn.type[2]))
          insn.enterBranch = false;
    }
  }
  // A function whose test, when it holds, returns the parameter at once.
  for (size_t i = 0; i + 9 < insns.size(); i++) {
    Insn& insn = insns[i];
    const Insn& back = insns[i + 9];
    insn.leaf = insn.enterBranch && back.handler == H_PUSH_KILL_LEAVE && back.a == insn.type[2] &&
                back.b == insn.id[2];
  }
  for (Insn& insn : insns) ListVariables(&insn);
  // Constants are read in place; the records do not move any more.
  for (Insn& insn : insns)
    for (int k = 0; k < SLOTS; k++) insn.slot[k] = &insn.imm[k];
}

size_t QScriptMachineCode::Decode(size_t offset, Insn* insn, bool fast) const {
  *insn = Insn{};
  insn->handler = insn->single = H_GENERIC;
  insn->steps = 1;
  insn->span = 1;
  insn->offset = static_cast<int32_t>(offset);
  insn->target = -1;
  insn->places = -1;
  insn->limit = OFFSET_PLACES;
  insn->gen = UINT64_MAX;
  if (offset > size || size - offset < 4) {
    insn->handler = insn->single = H_FAULT;
    insn->opcode = -1;
    insn->fault = "the code ends without the end instruction";
    return 0;
  }
  const int32_t op = CodeWord(image + offset);
  insn->opcode = op;
  const int operands = QScriptOperandCount(op);
  if (operands > 0 && size - offset - 4 < static_cast<size_t>(operands) * 4) {
    insn->handler = insn->single = H_FAULT;
    insn->fault = "operand runs past the end of the code";
    return 0;
  }
  if (operands < 0) {
    insn->handler = insn->single = H_FAULT;
    insn->fault = "undefined opcode";
    return offset + 4;
  }
  if (op == QSCRIPT_OP_END) {
    insn->handler = insn->single = H_END;
    return offset + 4;
  }
  const uint8_t* p = image + offset + 4;
  if (operands > 0) insn->a = CodeWord(p);
  if (operands > 1) insn->b = CodeWord(p + 4);
  if (operands > 2) insn->c = CodeWord(p + 8);
  const size_t next = offset + 4 + static_cast<size_t>(operands) * 4;
  insn->next = static_cast<int32_t>(next);
  size_t after = next;
  uint16_t handler = H_GENERIC;
  switch (op) {
    case QSCRIPT_OP_PUSHCONST:
      // Where the next instruction starts depends on the constant's type; a
      // type whose encoding is unknown here is taken to have none (the
      // general path finds out where the code goes on).
      if (IsNumberType(insn->a) && size - next >= 4) {
        after = next + 4;
        insn->imm[0] = static_cast<uint32_t>(CodeWord(image + next));
        insn->type[0] = insn->a;
        if (numbers) handler = H_PUSHCONST_NUM;
      } else if (insn->a == QSCRIPT_TYPE_STRING && size - next >= 2) {
        const size_t len = static_cast<size_t>(image[next]) | (static_cast<size_t>(image[next + 1]) << 8);
        if (size - next - 2 >= len) after = next + 2 + len;
      }
      break;
    case QSCRIPT_OP_PUSHVAR:
      if (numbers && IsNumberType(insn->a)) {
        handler = H_PUSHVAR_NUM;
        insn->varMask = 1 << 0;
        insn->id[0] = insn->b;
        insn->type[0] = insn->a;
      }
      break;
    case QSCRIPT_OP_ASSIGN:
      if (numbers && IsNumberType(insn->a)) {
        handler = H_ASSIGN_NUM;
        insn->varMask = 1 << 2;
        insn->id[2] = insn->b;
        insn->type[2] = insn->a;
      }
      break;
    case QSCRIPT_OP_PUSHVAR_OFFSET:
      if (numbers && IsNumberType(insn->a)) handler = H_PUSHVAR_OFFSET_NUM;
      insn->elemType = insn->a;
      insn->elemId = insn->b;
      break;
    case QSCRIPT_OP_ASSIGN_OFFSET:
      if (numbers && IsNumberType(insn->a)) handler = H_ASSIGN_OFFSET_NUM;
      insn->elemType = insn->a;
      insn->elemId = insn->b;
      break;
    case QSCRIPT_OP_ADDVAR:
      if (numbers && IsNumberType(insn->a)) handler = H_ADDVAR_NUM;
      break;
    case QSCRIPT_OP_KILLVAR:
      if (numbers && IsNumberType(insn->a)) handler = H_KILLVAR_NUM;
      break;
    case QSCRIPT_OP_POP:
      if (numbers) handler = H_POP;
      break;
    case QSCRIPT_OP_GOTO:
      if (numbers) handler = H_GOTO;
      break;
    case QSCRIPT_OP_LOCK_VARS:
      handler = H_LOCK;
      break;
    case QSCRIPT_OP_UNLOCK_VARS:
      handler = H_UNLOCK;
      break;
    case QSCRIPT_OP_EXTFUNC:
      handler = H_EXTFUNC;
      // "open" whose file goes to a variable (the call "open $f at ..."
      // compiles to the call and "=" file $f): the variable's file, when
      // it holds an open one, is closed before the new one opens.
      if (insn->a == QSCRIPT_BUILTIN_OPEN && size - next >= 12 &&
          CodeWord(image + next) == QSCRIPT_OP_ASSIGN && CodeWord(image + next + 4) == QSCRIPT_TYPE_FILE) {
        insn->b = CodeWord(image + next + 8);
        insn->c = QScriptMachineCode::REOPENS;
      }
      // "open $f[i] at ...": the call, then the file brought to the top
      // ("pushconst int 0; copyat; pushconst int 1; popat"), the index and
      // "= offset" file. The element is known only once the index is.
      if (insn->a == QSCRIPT_BUILTIN_OPEN && size - next >= 32) {
        static const int32_t kToTop[8] = {QSCRIPT_OP_PUSHCONST, QSCRIPT_TYPE_INT, 0, QSCRIPT_OP_COPY_AT,
                                          QSCRIPT_OP_PUSHCONST, QSCRIPT_TYPE_INT, 1, QSCRIPT_OP_POP_AT};
        bool toTop = true;
        for (int w = 0; w < 8; w++)
          toTop = toTop && CodeWord(image + next + 4 * static_cast<size_t>(w)) == kToTop[w];
        if (toTop) insn->c = QScriptMachineCode::DEFERS;
      }
      break;
    default:
      if (numbers && op >= QSCRIPT_OP_ADD && op <= QSCRIPT_OP_GREATER_EQUAL)
        handler = static_cast<uint16_t>(H_ADD + (op - QSCRIPT_OP_ADD));
      break;
  }
  if (fast) insn->handler = insn->single = handler;
  return after;
}

void QScriptMachineCode::ListVariables(Insn* insn) {
  // Slots are looked up in ascending order in every joined form.
  insn->varCount = 0;
  insn->lastVar = -1;
  for (int k = 0; k < SLOTS; k++) {
    if (!(insn->varMask & (1 << k))) continue;
    insn->varSlots[insn->varCount++] = static_cast<uint8_t>(k);
    insn->lastVar = static_cast<int8_t>(k);
  }
}

void QScriptMachineCode::Bind(Insn* insn, QScriptVariableStack& vars) {
  insn->gen = vars.generation;
  insn->outerGen = vars.outerGeneration;
  insn->mark = vars.frameStart;
  insn->quick = false;
  insn->bound = false;
  for (int n = 0; n < insn->varCount; n++) {
    const int k = insn->varSlots[n];
    QScriptVariableStack::Entry* e = vars.Lookup(insn->id[k]);
    if (!e || e->type != insn->type[k] || vars.InShared()) return;
    insn->slot[k] = &e->word;
    insn->foundSection[k] = vars.foundSection;
    insn->foundIndex[k] = vars.foundIndex;
  }
  insn->bound = true;
  insn->quick = insn->varCount == 1 && insn->foundSection[insn->varSlots[0]] == QSCRIPT_SECTION_LOCAL &&
                insn->foundIndex[insn->varSlots[0]] == insn->mark;
}

bool QScriptMachineCode::RebindFrame(Insn* insn, QScriptVariableStack& vars) {
  // A lookup finds the first entry of the id from the innermost frame's
  // first local on, then the first global, then the first shared entry.
  if (!insn->bound || vars.pinSection >= 0) {
    Bind(insn, vars);
    return insn->bound;
  }
  QScriptVariableStack::Entry* const local = vars.local.data();
  const size_t count = vars.local.size();
  const size_t mark = static_cast<size_t>(vars.frameStart);
  // How far the innermost frame has moved since the places were found.
  const int64_t shift = static_cast<int64_t>(mark) - insn->mark;
  const bool outerSame = insn->outerGen == vars.outerGeneration;
  for (int n = 0; n < insn->varCount; n++) {
    const int k = insn->varSlots[n];
    const int32_t id = insn->id[k];
    size_t end = count;
    if (insn->foundSection[k] == QSCRIPT_SECTION_LOCAL) {
      end = static_cast<size_t>(insn->foundIndex[k] + shift);
      if (end >= count || local[end].varId != id || local[end].type != insn->type[k]) {
        Bind(insn, vars);
        return insn->bound;
      }
    } else if (!outerSame) {
      Bind(insn, vars);
      return insn->bound;
    }
    // No local of the id before it (or, for a global or shared one, at all).
    for (size_t i = mark; i < end; i++) {
      if (local[i].varId == id) {
        Bind(insn, vars);
        return insn->bound;
      }
    }
  }
  for (int n = 0; n < insn->varCount; n++) {
    const int k = insn->varSlots[n];
    if (insn->foundSection[k] != QSCRIPT_SECTION_LOCAL) continue;
    insn->foundIndex[k] = static_cast<int32_t>(insn->foundIndex[k] + shift);
    insn->slot[k] = &local[insn->foundIndex[k]].word;
  }
  insn->mark = static_cast<int32_t>(mark);
  insn->gen = vars.generation;
  insn->quick = insn->varCount == 1 && insn->foundSection[insn->varSlots[0]] == QSCRIPT_SECTION_LOCAL &&
                insn->foundIndex[insn->varSlots[0]] == insn->mark;
  return true;
}

void QScriptMachineCode::Thread(const void* const* labels_) {
  labels = labels_;
  for (Insn& insn : insns) insn.address = labels[insn.handler];
}

QScriptMachineCode::Insn* QScriptMachineCode::Scratch(size_t offset) {
  Decode(offset, &scratch[0], false);
  if (labels) scratch[0].address = labels[scratch[0].handler];
  return &scratch[0];
}

QScriptMachineCode::OffsetPlace* QScriptMachineCode::FindPlace(Insn* insn, uint32_t k,
                                                               QScriptVariableStack& vars) {
  // A pinned lookup finds one entry of its id only until it is unpinned.
  if (vars.pinSection >= 0 || k >= OFFSET_PLACES) return nullptr;
  QScriptVariableStack::Entry* e =
      vars.Lookup(qscript_detail::WrapAdd(insn->elemId, static_cast<int32_t>(k)));
  if (!e || e->type != insn->elemType || vars.InShared()) return nullptr;
  // Scratch records (code decoded as it runs) keep no places.
  if (insn < insns.data() || insn >= insns.data() + insns.size()) {
    scratchPlace = OffsetPlace{UINT64_MAX, &e->word, vars.foundSection, vars.foundIndex};
    return &scratchPlace;
  }
  if (insn->places < 0) {
    insn->places = static_cast<int32_t>(places.size());
    places.push_back(std::make_unique<OffsetPlace[]>(OFFSET_PLACES));
  }
  OffsetPlace* p = &places[static_cast<size_t>(insn->places)][k];
  *p = OffsetPlace{vars.generation, &e->word, vars.foundSection, vars.foundIndex};
  return p;
}

bool QScriptMachineCode::IsPush(size_t i) const {
  return i < insns.size() && (insns[i].single == H_PUSHCONST_NUM || insns[i].single == H_PUSHVAR_NUM);
}

bool QScriptMachineCode::IsIntConst(size_t i, int32_t* value) const {
  if (i >= insns.size() || insns[i].single != H_PUSHCONST_NUM || insns[i].a != QSCRIPT_TYPE_INT) return false;
  *value = static_cast<int32_t>(insns[i].imm[0]);
  return true;
}

bool QScriptMachineCode::IsOperator(size_t i) const {
  return i < insns.size() && insns[i].single >= H_ADD && insns[i].single <= H_GREATER_EQUAL;
}

bool QScriptMachineCode::IsStorePop(size_t i) const {
  return i + 1 < insns.size() && insns[i].single == H_ASSIGN_NUM && insns[i + 1].single == H_POP;
}

bool QScriptMachineCode::IsOpcode(size_t i, int opcode) const {
  return i < insns.size() && insns[i].single != H_FAULT && insns[i].opcode == opcode;
}

int32_t QScriptMachineCode::TargetIndex(int32_t target) const {
  if (target < static_cast<int64_t>(codeStart) || static_cast<uint64_t>(target) + 4 > size) return -1;
  return indexAt[static_cast<size_t>(target)];
}

void QScriptMachineCode::TakeOperand(Insn* insn, int k, size_t i) const {
  const Insn& from = insns[i];
  insn->type[k] = from.a;
  if (from.single == H_PUSHCONST_NUM) {
    insn->imm[k] = from.imm[0];
  } else {
    insn->varMask = static_cast<uint8_t>(insn->varMask | (1 << k));
    insn->id[k] = from.b;
  }
}

bool QScriptMachineCode::IsSameTop(size_t i) const {
  int32_t v0, v1;
  return IsIntConst(i, &v0) && v0 == 0 && IsOpcode(i + 1, QSCRIPT_OP_COPY_AT) && IsIntConst(i + 2, &v1) &&
         v1 == 1 && IsOpcode(i + 3, QSCRIPT_OP_POP_AT);
}

bool QScriptMachineCode::IsIndexCheck(size_t i, int32_t* size) const {
  // As QScriptCodeWriter::IndexCheck writes it: the jump goes just past
  // the sequence, and what it skips fails.
  int32_t target, two, zero, three, zero2;
  if (i + INDEX_CHECK_RECORDS >= insns.size() || !IsIntConst(i, &target) ||
      target != insns[i + INDEX_CHECK_RECORDS].offset || !IsIntConst(i + 1, size))
    return false;
  const Insn& text = insns[i + 12];
  return IsIntConst(i + 2, &two) && two == 2 && IsOpcode(i + 3, QSCRIPT_OP_COPY_AT) &&
         IsOpcode(i + 4, QSCRIPT_OP_GREATER_EQUAL) && IsIntConst(i + 5, &zero) && zero == 0 &&
         IsIntConst(i + 6, &three) && three == 3 && IsOpcode(i + 7, QSCRIPT_OP_COPY_AT) &&
         IsOpcode(i + 8, QSCRIPT_OP_LESS) && IsOpcode(i + 9, QSCRIPT_OP_OR) &&
         IsOpcode(i + 10, QSCRIPT_OP_GOTO) && IsIntConst(i + 11, &zero2) && zero2 == 0 &&
         IsOpcode(i + 12, QSCRIPT_OP_PUSHCONST) && text.a == QSCRIPT_TYPE_STRING &&
         insns[i + 13].offset == text.next + 2 && image[text.next] == 0 && image[text.next + 1] == 0 &&
         IsOpcode(i + 13, QSCRIPT_OP_SUB);
}

bool QScriptMachineCode::IsReturn(size_t i) const {
  int32_t v0, v1, v2;
  return IsIntConst(i, &v0) && v0 == 1 && IsOpcode(i + 1, QSCRIPT_OP_COPY_AT) && IsIntConst(i + 2, &v1) &&
         v1 == 2 && IsOpcode(i + 3, QSCRIPT_OP_POP_AT) && IsIntConst(i + 4, &v2) && v2 == 0 &&
         IsOpcode(i + 5, QSCRIPT_OP_GOTO);
}

void QScriptMachineCode::JoinAt(size_t i) {
  // An index check is joined already.
  if (insns[i].handler == H_CHECK_INDEX) return;
  // Worked on a copy: the operands come from the records that follow.
  Insn j = insns[i];
  int32_t v0, v1, v2;
  const auto isIntPush = [&](size_t at) { return IsPush(at) && insns[at].a == QSCRIPT_TYPE_INT; };
  // The records an index check at `at` adds to a form (0 or
  // INDEX_CHECK_RECORDS); the form runs only for indices within the
  // checked size.
  uint32_t limit = OFFSET_PLACES;
  const auto check = [&](size_t at) -> size_t {
    if (at >= insns.size() || insns[at].handler != H_CHECK_INDEX) return 0;
    limit = std::min(insns[at].limit, OFFSET_PLACES);
    return INDEX_CHECK_RECORDS;
  };
  // The records of a form with the index check of c records in it (or
  // none), and the instructions it runs.
  size_t checkRecords = 0;
  const auto withCheck = [&](size_t records, size_t c) {
    checkRecords = c;
    j.span = static_cast<uint8_t>(records + c);
    j.steps = static_cast<uint8_t>(records + (c ? INDEX_CHECK_STEPS : 0));
    j.checkRoom = c ? INDEX_CHECK_ROOM : 0;
  };
  const auto isStoreElement = [&](size_t at) {
    if (!isIntPush(at)) return false;
    const size_t c = check(at + 1);
    return at + 2 + c < insns.size() && insns[at + 1 + c].single == H_ASSIGN_OFFSET_NUM &&
           insns[at + 2 + c].single == H_POP;
  };
  // The element a fused record reaches: the one the record at `at` names,
  // and the value left in the type register is the element's.
  const auto takeElement = [&](size_t at) {
    j.elemType = insns[at].elemType;
    j.elemId = insns[at].elemId;
    j.typeAfter = j.elemType;
    j.limit = limit;
  };
  const size_t c1 = isIntPush(i) ? check(i + 1) : 0;
  const size_t load = i + 1 + c1;  // the element's instruction after a push of its index
  if (IsSameTop(i)) {
    j.handler = H_SAME_TOP;
    j.steps = 4;
    if (isStoreElement(i + 4)) {
      const size_t c = check(i + 5);
      TakeOperand(&j, 1, i + 4);
      takeElement(i + 5 + c);
      j.handler = H_TOTOP_STORE_POP;
      withCheck(7, c);
    }
  } else if (isIntPush(i) && load < insns.size() && insns[load].single == H_PUSHVAR_OFFSET_NUM &&
             IsPush(load + 1) && IsOperator(load + 2) && IsStorePop(load + 3) &&
             insns[load + 3].a == ResultType(insns[load + 2].opcode, insns[load + 1].a)) {
    j.elemType = insns[load].elemType;
    j.elemId = insns[load].elemId;
    j.limit = limit;
    TakeOperand(&j, 1, load + 1);
    TakeOperand(&j, 2, load + 3);
    j.kernel = Kernel(insns[load + 2].opcode, j.type[1], j.elemType);
    j.typeAfter = insns[load + 3].a;
    j.handler = H_LOAD_OP_STORE;
    withCheck(6, c1);
  } else if (isIntPush(i) && load < insns.size() && insns[load].single == H_PUSHVAR_OFFSET_NUM) {
    takeElement(load);
    j.handler = H_PUSH_LOAD;
    withCheck(2, c1);
  } else if (isStoreElement(i)) {
    takeElement(load);
    j.handler = H_PUSH_STORE_POP;
    withCheck(3, c1);
  } else if (IsReturn(i)) {
    j.handler = H_RETURN;
    j.steps = 6;
    j.typeAfter = QSCRIPT_TYPE_INT;
  } else if (IsIntConst(i, &v0) && IsPush(i + 1) && IsPush(i + 2) && IsOperator(i + 3) &&
             IsIntConst(i + 4, &v1) && TargetIndex(v1) >= 0 && IsIntConst(i + 5, &v2) && v2 == 0 &&
             IsOpcode(i + 6, QSCRIPT_OP_GOTO)) {
    TakeOperand(&j, 1, i + 1);
    TakeOperand(&j, 2, i + 2);
    j.kernel = Kernel(insns[i + 3].opcode, j.type[2], j.type[1]);
    j.target = TargetIndex(v1);
    j.typeAfter = QSCRIPT_TYPE_INT;
    j.handler = H_CALL2;
    j.steps = 7;
  } else if (IsIntConst(i, &v0) && IsPush(i + 1) && IsIntConst(i + 2, &v1) && TargetIndex(v1) >= 0 &&
             IsIntConst(i + 3, &v2) && v2 == 0 && IsOpcode(i + 4, QSCRIPT_OP_GOTO)) {
    TakeOperand(&j, 1, i + 1);
    j.target = TargetIndex(v1);
    j.typeAfter = QSCRIPT_TYPE_INT;
    j.handler = H_CALL1;
    j.steps = 5;
  } else if (IsIntConst(i, &v0) && TargetIndex(v0) >= 0 && IsPush(i + 1) && IsPush(i + 2) &&
             IsOperator(i + 3) && IsOpcode(i + 4, QSCRIPT_OP_GOTO)) {
    TakeOperand(&j, 1, i + 1);
    TakeOperand(&j, 2, i + 2);
    const int op = insns[i + 3].opcode;
    j.kernel = Kernel(op, j.type[2], j.type[1]);
    // A float is true unless it is +0 or -0 (NaN is true).
    j.condMask = ResultType(op, j.type[2]) == QSCRIPT_TYPE_FLOAT ? 0x7fffffffu : 0xffffffffu;
    j.target = TargetIndex(v0);
    j.typeAfter = j.type[2];
    j.handler = H_BRANCH;
    j.steps = 5;
  } else if (IsIntConst(i, &v0) && TargetIndex(v0) >= 0 && IsIntConst(i + 1, &v1) && v1 == 0 &&
             IsOpcode(i + 2, QSCRIPT_OP_GOTO)) {
    j.target = TargetIndex(v0);
    j.typeAfter = QSCRIPT_TYPE_INT;
    j.handler = H_JUMP;
    j.steps = 3;
  } else if (IsPush(i) && IsPush(i + 1) && IsPush(i + 2) && IsOperator(i + 3) && IsOperator(i + 4)) {
    TakeOperand(&j, 1, i + 1);
    TakeOperand(&j, 2, i + 2);
    const int op1 = insns[i + 3].opcode;
    j.kernel = Kernel(op1, j.type[2], j.type[1]);
    j.kernel2 = Kernel(insns[i + 4].opcode, ResultType(op1, j.type[2]), j.type[0]);
    j.typeAfter = j.type[2];
    j.handler = H_PUSH3_OP_OP;
    j.steps = 5;
  } else if (IsPush(i) && IsPush(i + 1) && IsOperator(i + 2)) {
    const int op = insns[i + 2].opcode;
    TakeOperand(&j, 1, i + 1);
    j.kernel = Kernel(op, j.type[1], j.type[0]);
    // The statement form stores the operator's result as it is: only into
    // a variable of the result's type.
    const int result = ResultType(op, j.type[1]);
    if (IsStorePop(i + 3) && insns[i + 3].a == result) {
      TakeOperand(&j, 2, i + 3);
      j.handler = H_PUSH2_OP_STORE;
      j.steps = 5;
      j.typeAfter = result;
    } else if (IsSameTop(i + 3) && isStoreElement(i + 7) && insns[i + 8 + check(i + 8)].elemType == result) {
      // An element's assignment of the operator's result, as the compiler
      // writes it: stored as it is, so only into an element of its type.
      const size_t c = check(i + 8);
      TakeOperand(&j, 2, i + 7);
      takeElement(i + 8 + c);
      j.handler = H_PUSH2_OP_TOTOP_STORE;
      withCheck(10, c);
    } else {
      j.handler = H_PUSH2_OP;
      j.steps = 3;
      j.typeAfter = j.type[1];
    }
  } else if (IsPush(i) && IsOperator(i + 1)) {
    const int op = insns[i + 1].opcode;
    // The right operand's type is added at run time, when it is known.
    j.kernel = Kernel(op, j.type[0], QSCRIPT_TYPE_INT);
    const int result = ResultType(op, j.type[0]);
    if (IsStorePop(i + 2) && insns[i + 2].a == result) {
      TakeOperand(&j, 2, i + 2);
      j.handler = H_PUSH1_OP_STORE;
      j.steps = 4;
      j.typeAfter = result;
    } else {
      j.handler = H_PUSH1_OP;
      j.steps = 2;
      j.typeAfter = j.type[0];
    }
  } else if (IsOpcode(i, QSCRIPT_OP_UNLOCK_VARS) && IsReturn(i + 1)) {
    j.handler = H_LEAVE;
    j.steps = 7;
    j.typeAfter = QSCRIPT_TYPE_INT;
  } else if (IsOpcode(i, QSCRIPT_OP_LOCK_VARS) && IsOpcode(i + 1, QSCRIPT_OP_ADDVAR) &&
             insns[i + 1].single == H_ADDVAR_NUM && insns[i + 1].c == QSCRIPT_SECTION_LOCAL &&
             IsStorePop(i + 2) && insns[i + 2].a == insns[i + 1].a && insns[i + 2].b == insns[i + 1].b) {
    j.id[2] = insns[i + 1].b;
    j.type[2] = insns[i + 1].a;
    j.handler = H_ENTER;
    j.steps = 4;
    j.typeAfter = j.type[2];
  } else if (insns[i].single == H_KILLVAR_NUM && IsIntConst(i + 1, &v0) && TargetIndex(v0) >= 0 &&
             IsIntConst(i + 2, &v1) && v1 == 0 && IsOpcode(i + 3, QSCRIPT_OP_GOTO)) {
    j.target = TargetIndex(v0);
    j.handler = H_KILL_JUMP;
    j.steps = 4;
    j.typeAfter = QSCRIPT_TYPE_INT;
  } else if (IsStorePop(i)) {
    j.handler = H_STORE_POP;
    j.steps = 2;
    j.typeAfter = j.type[2];
  } else {
    return;
  }
  if (!checkRecords) j.span = j.steps;
  insns[i] = j;
}
