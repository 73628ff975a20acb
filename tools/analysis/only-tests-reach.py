#!/usr/bin/env python3
"""Lists the functions defined in the production sources that no production
source reaches: no call, no address taken into a hook, table or pointer,
no mention at all outside their own definitions and declarations. A report,
not a gate.

    tools/analysis/only-tests-reach.py [--all] [--by-file] [--root DIR]

Production sources are the .cpp/.c/.h files under libs/, engine/, platform/,
apps/ and tools/ outside every tests/, bench/, fuzz/ and testkit/ folder.
The match is by name: a function counts as reached when its name is used
anywhere in production code (a call, `&Class::Name`, `hooks.x = Name`, an
initialiser list, an override reached through its base's name). So the
list is a lower bound: a name shared with a reached function hides it.
Constructors count by their class's name; destructors and operators are
left out, and so is main.

Each listed function is marked "tests" when a test, benchmark or fuzz target
names it and "none" when nothing does. With --by-file the functions are
grouped: one line per file with their count and names. The last line is the
count.
"""
import argparse
import os
import re
import sys

PROD_TOPS = ("libs", "engine", "platform", "apps", "tools")
NON_PROD = {"tests", "bench", "fuzz", "testkit"}
EXTS = (".cpp", ".c", ".h", ".hpp", ".cc")
KEYWORDS = {
    "if", "for", "while", "switch", "return", "sizeof", "catch", "new", "delete", "else", "do", "case",
    "throw", "decltype", "alignof", "static_assert", "defined", "typeid", "co_return", "assert",
}
SCOPE_WORDS = ("namespace", "class", "struct", "union", "enum", "extern")
IDENT = re.compile(r"[A-Za-z_]\w*")


def strip(text):
    """Comments, string and character literals and preprocessor lines to
    spaces (line breaks kept)."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            # A preprocessor line with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if c == "/" and i + 1 < n and text[i + 1] == "/":
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if c == "/" and i + 1 < n and text[i + 1] == "*":
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join("\n" if ch == "\n" else " " for ch in text[i:j]))
            i = j
            continue
        if c == "R" and i + 2 < n and text[i + 1] == '"':
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if m:
                end = text.find(")" + m.group(1) + '"', i)
                end = n if end < 0 else end + len(m.group(1)) + 2
                out.append("".join("\n" if ch == "\n" else " " for ch in text[i:end]))
                out.append('""')
                i = end
                continue
        if c in "\"'":
            # A digit separator (1'000) is no literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * max(0, min(j, n) - i - 1) + c)
            i = j + 1
            continue
        out.append(c)
        at_line_start = c == "\n" or (at_line_start and c in " \t")
        i += 1
    return "".join(out)


def matching_paren(s, i):
    depth = 0
    for j in range(i, len(s)):
        if s[j] == "(":
            depth += 1
        elif s[j] == ")":
            depth -= 1
            if depth == 0:
                return j
    return -1


def analyse(path, text, defs, uses):
    """Adds the file's definitions (name -> [(qualified, path, line)]) and the
    names it uses (set)."""
    s = strip(text)
    # The kind of every brace: True for a code block (function body,
    # initialiser, lambda), False for a scope (namespace, class, enum, extern).
    stack = []
    stmt_start = 0
    header_of = {}  # position of a definition's name -> (qualified, name)
    def_spans = []  # (start, end) of definition heads and declarations, not uses
    i = 0
    n = len(s)
    while i < n:
        c = s[i]
        if c == "{":
            head = s[stmt_start:i]
            in_code = any(stack)
            is_scope = False
            if not in_code:
                words = IDENT.findall(head)
                if words and (words[0] in SCOPE_WORDS or (words[0] in ("template", "typedef") and any(
                        w in ("class", "struct", "union") for w in words[:6]))) and "(" not in head and "=" not in head:
                    is_scope = True
                elif words and words[0] == "enum":
                    is_scope = True
                elif re.search(r"\b(class|struct|union)\s+\w+[^(=]*$", head) and "(" not in head:
                    is_scope = True
                if head.strip().startswith("extern") and '"' in head and "(" not in head:
                    is_scope = True
                if not is_scope:
                    find_definition(path, s, head, stmt_start, defs, def_spans)
            stack.append(not is_scope)
            stmt_start = i + 1
        elif c == "}":
            if stack:
                stack.pop()
            stmt_start = i + 1
        elif c == ";":
            if not any(stack):
                head = s[stmt_start:i]
                # A declaration at scope level (no initialiser, no call): its
                # names are no uses.
                if "=" not in head or re.search(r"=\s*(0|default|delete)\s*$", head.strip()):
                    def_spans.append((stmt_start, i))
            stmt_start = i + 1
        elif c == ":" and not any(stack) and s[i - 1] != ":" and (i + 1 < n and s[i + 1] != ":"):
            # An access label (public:) ends a statement head.
            head = s[stmt_start:i].strip()
            if head in ("public", "private", "protected") or head.endswith((" public", " private", " protected")):
                stmt_start = i + 1
        i += 1
    def_spans.sort()
    # Uses: every identifier outside the definition heads and declarations.
    k = 0
    for m in IDENT.finditer(s):
        p = m.start()
        while k < len(def_spans) and def_spans[k][1] <= p:
            k += 1
        if k < len(def_spans) and def_spans[k][0] <= p < def_spans[k][1]:
            continue
        uses.add(m.group())


def find_definition(path, s, head, start, defs, spans):
    """A function definition's head (up to its body): its name goes to defs,
    the head's span to spans."""
    # The name is the identifier before the parameter list's '('; a
    # constructor's initialiser list follows its ')'.
    h = head
    m = None
    depth = 0
    # The first '(' at depth 0 that follows an identifier.
    for j, ch in enumerate(h):
        if ch == "(" and depth == 0:
            mm = re.search(r"((?:[A-Za-z_]\w*\s*(?:<[^<>;{}]*>)?\s*::\s*)*)(~?[A-Za-z_]\w*)\s*$", h[:j])
            if mm:
                m = (mm, j)
                break
        if ch == "<":
            depth += 1
        elif ch == ">" and depth > 0:
            depth -= 1
    if not m:
        return
    mm, paren = m
    name = mm.group(2)
    if name in KEYWORDS or name.startswith("~") or name == "main":
        return
    before = h[:mm.start()].strip()
    qual = re.sub(r"\s+", "", mm.group(1))
    if re.search(r"\boperator\s*$", before) or "operator" in qual:
        return
    # Lambdas and initialisers: '=' before the name, or no type before a
    # free function's name.
    if "=" in before.split("(")[0] or before.endswith(("=", ",", "(", "return")):
        return
    if not qual and not before:
        return
    last_word = IDENT.findall(before)[-1] if IDENT.findall(before) else ""
    if last_word in KEYWORDS:
        return
    close = matching_paren(h, paren)
    if close < 0:
        return
    tail = h[close + 1:].strip()
    if tail and not re.match(r"^(const|noexcept|override|final|volatile|&|&&|->|:|\s|[\w:<>,\*&\s\(\)]*)*", tail):
        return
    line = s.count("\n", 0, start + mm.start(2)) + 1
    qualified = qual + name
    if qual:
        cls = qual.rstrip(":").split("::")[-1]
        cls = re.sub(r"<.*", "", cls)
        if cls == name:
            qualified = qual + name  # a constructor: used by its class's name
    defs.setdefault(name, []).append((qualified, path, line))
    spans.append((start + mm.start(2), start + mm.end(2)))


def walk(root, prod):
    for top in PROD_TOPS:
        base = os.path.join(root, top)
        for d, dirs, files in os.walk(base):
            parts = set(os.path.relpath(d, root).split(os.sep))
            is_prod = not (parts & NON_PROD)
            dirs.sort()
            for f in sorted(files):
                if f.endswith(EXTS) and is_prod == prod:
                    yield os.path.join(d, f)
    if not prod:
        for extra in ("bench", "fuzz", "testkit"):
            for d, dirs, files in os.walk(os.path.join(root, extra)):
                dirs.sort()
                for f in sorted(files):
                    if f.endswith(EXTS):
                        yield os.path.join(d, f)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    ap.add_argument("--all", action="store_true", help="also list the functions nothing names, not even tests")
    ap.add_argument("--by-file", action="store_true", help="one line per file: the count and the names")
    args = ap.parse_args()
    root = os.path.normpath(args.root)
    defs, uses = {}, set()
    for path in walk(root, True):
        with open(path, encoding="utf-8", errors="replace") as f:
            analyse(os.path.relpath(path, root), f.read(), defs, uses)
    test_uses = set()
    for path in walk(root, False):
        with open(path, encoding="utf-8", errors="replace") as f:
            test_uses.update(IDENT.findall(strip(f.read())))
    unreached = []
    for name, places in sorted(defs.items()):
        if name in uses:
            continue
        for qualified, path, line in places:
            unreached.append((path, line, qualified, "tests" if name in test_uses else "none"))
    unreached.sort()
    only_tests = [u for u in unreached if u[3] == "tests"]
    shown = unreached if args.all else only_tests
    if args.by_file:
        by_file = {}
        for path, line, qualified, who in shown:
            by_file.setdefault(path, []).append(qualified + ("" if who == "tests" else " (none)"))
        for path in sorted(by_file):
            print("%s: %d: %s" % (path, len(by_file[path]), " ".join(by_file[path])))
    else:
        for path, line, qualified, who in shown:
            print("%s:%d: %s (%s)" % (path, line, qualified, who))
    inline = sum(1 for u in only_tests if u[0].endswith((".h", ".hpp")))
    print("%d functions defined in production sources are reached only by tests, benchmarks or fuzz targets"
          " (%d of them inline in headers, %d in source files)" % (len(only_tests), inline, len(only_tests) - inline)
          + ("; %d by nothing at all" % (len(unreached) - len(only_tests)) if args.all else ""))


if __name__ == "__main__":
    main()
