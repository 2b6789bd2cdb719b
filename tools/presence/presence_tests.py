#!/usr/bin/env python3
"""Checks that the rules ask a field's presence only where it is listed.

A field a table lacks reads as the field present and blank, so a rule has no
need to ask whether a table has a field; it asks only where the field's
presence tells a table's format or a document's kind, and each such test is
listed with its reason in tools/presence/allowed.txt. This tool reads every
source file below checks/, checklib/ and script/, finds each presence test
(a call of HasField, HasBox, FindFieldRec, GetFieldType or of a listed
wrapper of them) with the function it stands in, and fails on one that the
list does not name, and on a list entry that names none.

The list holds, one a line ('#' begins a comment):

    test  PATH  FUNCTION  CALL  REASON...
    wrapper  PATH  NAME  REASON...

A test entry covers every presence test of that call text (blanks removed,
e.g. table_.HasField("NGR")) in that function of that file, wherever the
lines move. A wrapper entry names a function of PATH ("*": any file) whose
calls are presence tests too.

    python3 tools/presence/presence_tests.py [source-root] [--list FILE]
"""
import os
import re
import sys

FOLDERS = ("checks", "checklib", "script")
BASE_CALLS = ("HasField", "HasBox", "FindFieldRec", "GetFieldType")
CONTROL = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "alignof", "static_assert",
           "noexcept", "requires", "co_return", "throw", "new", "delete"}
QUALIFIERS = re.compile(r"(?:\s*(?:const|override|final|noexcept|mutable|volatile|&&|&))+\s*")
DECLARATION = re.compile(r"(?:(?:static|inline|constexpr|virtual|explicit|const)\s+)*([\w:<>]+)[\s\*&]+(?:\w+::)*\s*")
ACCESS = re.compile(r"^\s*(?:(?:public|private|protected)\s*:\s*)+")
KEYWORDS = {"return", "else", "co_return", "throw", "case", "do", "not"}
TRAILING_RETURN = re.compile(r"\)\s*(const\s*)?(noexcept\s*)?->\s*[\w:<>,\s\*&]+$")


def strip_code(text):
    """The text with comments, string and character literals blanked (same
    length and line breaks), so that braces and calls inside them count not."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('"' + re.sub(r"[^\n]", " ", text[i + 1:j - 1]) + '"')
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            # The literal's text stays for a call's argument ("NGR"), its
            # braces and parentheses do not.
            body = re.sub(r"[{}()\[\];]", " ", text[i + 1:j - 1])
            out.append(c + body + text[j - 1:j] if j - 1 > i else c)
            i = j
        elif c == "#" and (i == 0 or text[i - 1] == "\n" or text[:i].rstrip(" \t").endswith("\n")):
            j = i
            while True:
                k = text.find("\n", j)
                if k < 0:
                    k = n
                    break
                if text[k - 1] != "\\":
                    break
                j = k + 1
            out.append(re.sub(r"[^\n]", " ", text[i:k]))
            i = k
        else:
            out.append(c)
            i += 1
    return "".join(out)


def balanced(text):
    depth = 0
    for c in text:
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth < 0:
                return False
    return depth == 0


def function_name(header):
    """The name of the function whose body the brace after header opens, or
    None when the brace opens no function (a block, a lambda, a class, an
    initializer)."""
    header = " ".join(header.split())
    if not header or not balanced(header):
        return None
    # A constructor's initializer list: the header ends at its colon.
    at = header.find("(")
    if at <= 0:
        return None
    m = re.search(r"([A-Za-z_~][\w]*(?:::[A-Za-z_~][\w]*)*)\s*$", header[:at])
    if not m or header[at - 1] in "]>":
        return None
    name = m.group(1).split("::")[-1]
    if name in CONTROL:
        return None
    rest = header[at:]
    # The parameter list closes before qualifiers, a trailing return type or
    # an initializer list.
    depth, close = 0, -1
    for i, c in enumerate(rest):
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                close = i
                break
    if close < 0:
        return None
    after = rest[close + 1:].strip()
    if after and not (QUALIFIERS.fullmatch(after) or after.startswith("->") or after.startswith(":")):
        return None
    if "=" in header[:at] and not header[:at].rstrip().endswith("operator="):
        return None
    return name


def presence_tests(path, text, calls):
    """(line, function, call text) of each presence test in text."""
    code = strip_code(text)
    pattern = re.compile(r"\b(" + "|".join(sorted(calls, key=len, reverse=True)) + r")\s*\(")
    # The function of each brace: a stack of (name or None).
    stack = []
    current = []
    found = []
    statement_start = 0
    i, n = 0, len(code)
    starts = {}
    for m in pattern.finditer(code):
        starts[m.start()] = m
    while i < n:
        c = code[i]
        if i in starts:
            m = starts[i]
            # The call's argument list, balanced.
            j, depth = m.end() - 1, 0
            while j < n:
                if code[j] == "(":
                    depth += 1
                elif code[j] == ")":
                    depth -= 1
                    if depth == 0:
                        break
                j += 1
            # The object it is called on, as written (table_., goods->).
            k = m.start()
            obj = re.search(r"([\w\.\->\[\]\*]*?)$", code[max(0, k - 80):k]).group(1)
            obj = re.sub(r"^[\-\.>]+", "", obj)
            call = re.sub(r"\s+", "", obj + code[m.start():j + 1])
            func = next((name for name in reversed(current) if name), "(file)")
            line = code.count("\n", 0, i) + 1
            # A declaration or definition of the wrapper itself is no call.
            prefix = ACCESS.sub("", code[statement_start:k]).lstrip()
            declared = DECLARATION.fullmatch(prefix)
            if not (declared and declared.group(1) not in KEYWORDS):
                found.append((line, func, call))
        if c == "{":
            header = code[statement_start:i]
            if not balanced(header):
                # A brace inside a statement's parentheses (a default
                # argument, a lambda passed on): the statement goes on after it.
                stack.append(statement_start)
                current.append(None)
            else:
                stack.append(None)
                current.append(function_name(header))
            statement_start = i + 1
        elif c == "}":
            if stack:
                outer = stack.pop()
                current.pop()
                statement_start = i + 1 if outer is None else outer
            else:
                statement_start = i + 1
        elif c == ";":
            statement_start = i + 1
        i += 1
    return found


def read_list(path):
    tests, wrappers, faults = [], [], []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip() if not raw.lstrip().startswith("#") else ""
            if not line:
                continue
            words = line.split()
            if words[0] == "test" and len(words) >= 5:
                tests.append({"path": words[1], "function": words[2], "call": words[3], "line": number,
                              "used": False})
            elif words[0] == "wrapper" and len(words) >= 4:
                wrappers.append({"path": words[1], "name": words[2], "line": number})
            else:
                faults.append(f"{path}:{number}: 'test PATH FUNCTION CALL REASON' or 'wrapper PATH NAME REASON' expected")
    return tests, wrappers, faults


def sources(root):
    for folder in FOLDERS:
        base = os.path.join(root, folder)
        for dirpath, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".h", ".cpp")):
                    path = os.path.join(dirpath, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/"), path


def main(argv):
    args = list(argv[1:])
    list_path = None
    if "--list" in args:
        at = args.index("--list")
        list_path = args[at + 1]
        del args[at:at + 2]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    if list_path is None:
        list_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "allowed.txt")
    tests, wrappers, faults = read_list(list_path)
    count = 0
    for rel, path in sources(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        calls = set(BASE_CALLS)
        calls.update(w["name"] for w in wrappers if w["path"] in ("*", rel))
        for line, func, call in presence_tests(rel, text, calls):
            count += 1
            entry = next((t for t in tests if t["path"] == rel and t["function"] == func and t["call"] == call), None)
            if entry:
                entry["used"] = True
            else:
                faults.append(f"{rel}:{line}: presence test {call} in {func} is not listed in {list_path} "
                              "(a field a table lacks reads as blank; ask its presence only where it tells a "
                              "table's format or a document's kind, and list it with its reason)")
    for t in tests:
        if not t["used"]:
            faults.append(f"{list_path}:{t['line']}: no presence test {t['call']} in {t['function']} of {t['path']}")
    print(f"presence tests: {count}, listed: {len(tests)}, faults: {len(faults)}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
