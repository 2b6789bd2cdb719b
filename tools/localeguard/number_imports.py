#!/usr/bin/env python3
"""Fails on every number conversion of the process locale that the program's
code calls, whatever its spelling.

The C library writes and reads a real with the decimal separator of the
process locale (LC_NUMERIC: a window toolkit sets the user's, a comma in a
Russian one), and the C++ streams theirs with the global C++ locale. How such
a conversion is spelt in the sources does not matter: in the built objects it
is a reference to one of a few functions (strtod and its kin, the printf and
scanf families, a stream's insertion or extraction of a real, std::to_string
of a real through vsnprintf, std::stod through strtod, QLocale's conversions
of a real). This reads the relocations of every object of the given thin
archives and object files, finds each reference to such a function and names
the line of our sources that makes it: the reference's own line, or, where it
lies in a header's inline function (std::stod, std::to_string), each line of
ours that calls that function. A reference the list of allowances names (a
function, the file and function that call it, and why the call keeps the
point) passes; every other one fails the check.

    number_imports.py --source-root DIR --allowed FILE [--nm NM] [--objdump ..]
                      [--addr2line ..] [--ar ..] [--cxxfilt ..]
                      [--expect-marked SOURCE]... INPUT...

INPUT: thin archives (.a) and object files; an argument may hold several
joined by ';' (a CMake list). The objects need debug information (line
numbers). With --expect-marked the check itself is tested: it passes only
when exactly the lines of the SOURCE files that carry the comment "// plant"
are reported.
"""
import argparse
import os
import re
import subprocess
import sys

# The C library's conversions that follow LC_NUMERIC. A printf or scanf call
# is one whatever its format: the check cannot see the format (it may sit in
# a constant or on another line), and integers have std::to_chars.
C_FUNCTIONS = [
    (re.compile(r"^(__)?(strto(d|f|ld)|strtof(32|64|128)x?|wcsto(d|f|ld)|wcstof(32|64|128)x?|atof)(_internal)?$"),
     "reads a real in the process locale"),
    (re.compile(r"^(__)?(v?(f|s|sn|d|as)?printf|v?(f|s)?wprintf|obstack_v?printf)(_chk)?$"),
     "printf family: a format of %f, %g, %e or %a writes a real in the process locale"),
    (re.compile(r"^(__isoc(99|23)_)?v?(f|s)?w?scanf$"),
     "scanf family: a format of %f, %g, %e or %a reads a real in the process locale"),
    (re.compile(r"^(strfrom(d|f|l|f(32|64|128)x?)|q?gcvt|strfmon)$"),
     "writes a real in the process locale"),
]

# The C++ library's and Qt's, by their demangled names.
CXX_FUNCTIONS = [
    (re.compile(r"^std::basic_ostream<.*>::(operator<<|_M_insert<(double|float|long double)>)"
                r"\((double|float|long double)\)"),
     "a stream's insertion of a real (the stream's locale)"),
    (re.compile(r"^std::basic_istream<.*>::(operator>>|_M_extract<(double|float|long double)>)"
                r"\((double|float|long double)&\)"),
     "a stream's extraction of a real (the stream's locale)"),
    (re.compile(r"^std::(__cxx11::)?(num|money)_(put|get)<"),
     "a locale facet's number conversion"),
    (re.compile(r"^std::(__cxx11::)?to_w?string\((double|float|long double)\)"),
     "std::to_string of a real (vsnprintf \"%f\")"),
    (re.compile(r"^std::(__cxx11::)?sto(d|f|ld)\("),
     "std::stod and its kin (strtod)"),
    (re.compile(r"^QLocale::(to(String|CurrencyString)\((double|float)|to(Double|Float)\()"),
     "QLocale's conversion of a real (the user's locale unless the object is QLocale::c())"),
    (re.compile(r"^QString::arg\((double|float)"),
     "QString::arg of a real (%L: the user's locale)"),
    (re.compile(r"^QDouble(SpinBox|Validator)::QDouble(SpinBox|Validator)\("),
     "a window's real in the user's locale (unless its locale is set to QLocale::c())"),
]

# Sections whose relocations are no calls.
SKIPPED_SECTIONS = re.compile(r"^\.rela?\.(debug_|eh_frame|note|comment)")


def run(args):
    return subprocess.run(args, check=True, capture_output=True).stdout.decode("utf-8", "replace")


class Tools:
    def __init__(self, args):
        self.nm, self.objdump, self.addr2line, self.ar, self.cxxfilt = \
            args.nm, args.objdump, args.addr2line, args.ar, args.cxxfilt
        self._names = {}

    def demangle(self, names):
        wanted = [n for n in names if n not in self._names]
        if wanted:
            out = subprocess.run([self.cxxfilt], input="\n".join(wanted) + "\n", check=True,
                                 capture_output=True, text=True, errors="replace").stdout.split("\n")
            for name, plain in zip(wanted, out):
                self._names[name] = plain
        return {n: self._names[n] for n in names}


_FORBIDDEN = {}


def forbidden(name, plain):
    if name not in _FORBIDDEN:
        _FORBIDDEN[name] = why_forbidden(name, plain)
    return _FORBIDDEN[name]


def why_forbidden(name, plain):
    base = name.split("@", 1)[0]
    for pattern, why in C_FUNCTIONS:
        if pattern.match(base):
            return why
    for pattern, why in CXX_FUNCTIONS:
        if pattern.search(plain):
            return why
    return None


def objects_of(tools, inputs):
    objects = []
    for arg in inputs:
        for item in filter(None, arg.split(";")):
            if item.endswith(".a"):
                with open(item, "rb") as f:
                    if f.read(8) != b"!<thin>\n":
                        sys.exit(f"{item}: not a thin archive (its objects are read where they lie)")
                for member in run([tools.ar, "t", os.path.abspath(item)]).split("\n"):
                    if member:
                        objects.append(os.path.abspath(member))
            else:
                objects.append(os.path.abspath(item))
    return sorted(set(objects))


class ObjectFile:
    """The relocations, functions and lines of one object file."""

    def __init__(self, tools, path):
        self.tools = tools
        self.path = path
        self.text = run([tools.objdump, "-r", "-w", path])
        self._relocs = {}
        self.functions = {}  # section -> [(start, end, name)]
        for line in run([tools.objdump, "-t", "-w", path]).split("\n"):
            m = re.match(r"^([0-9a-f]+) .{6}F (\S+)\t([0-9a-f]+)\s+(?:\.hidden\s+)?(\S+)$", line)
            if m:
                start = int(m.group(1), 16)
                self.functions.setdefault(m.group(2), []).append((start, start + int(m.group(3), 16), m.group(4)))
        self._lines = {}

    def references(self, symbol):
        """The places (section, offset) that refer to the symbol, outside the
        debug information."""
        if symbol not in self._relocs:
            places = []
            for m in re.finditer(re.escape(" " + symbol) + r"(?:[+-]0x[0-9a-f]+)?\n", self.text):
                start = self.text.rfind("\n", 0, m.start()) + 1
                offset = self.text[start:m.start()].split()
                if len(offset) != 2 or not re.fullmatch(r"[0-9a-f]+", offset[0]):
                    continue
                head = self.text.rfind("RELOCATION RECORDS FOR [", 0, start)
                section = self.text[head + len("RELOCATION RECORDS FOR ["):self.text.index("]:", head)]
                if not SKIPPED_SECTIONS.match(".rela" + section):
                    places.append((section, int(offset[0], 16)))
            self._relocs[symbol] = places
        return self._relocs[symbol]

    def function_at(self, section, offset):
        for start, end, name in self.functions.get(section, []):
            if start <= offset < end:
                return name
        return None

    def frames(self, places):
        """For each (section, offset): its frames, innermost first, as (function, file, line)."""
        by_section = {}
        for section, offset in places:
            if (section, offset) not in self._lines:
                by_section.setdefault(section, []).append(offset)
        for section, offsets in by_section.items():
            out = run([self.tools.addr2line, "-e", self.path, "-j", section, "-a", "-f", "-i", "-C"]
                      + [hex(o) for o in offsets]).split("\n")
            current = None
            i = 0
            while i < len(out):
                line = out[i]
                if re.match(r"^0x[0-9a-f]+$", line):
                    current = (section, int(line, 16))
                    self._lines[current] = []
                    i += 1
                    continue
                if current is not None and i + 1 < len(out):
                    where = out[i + 1]
                    file, _, number = where.rpartition(":")
                    number = number.split(" ", 1)[0]
                    self._lines[current].append((line, file, number))
                i += 2
        return {p: self._lines[p] for p in places}


def plain_c_name(symbol):
    """A C library function's name as the sources spell it: sscanf for the
    __isoc99_sscanf that C99 mode calls, snprintf for the __snprintf_chk of a
    build with _FORTIFY_SOURCE."""
    base = re.sub(r"^__isoc(99|23)_", "", symbol.split("@", 1)[0])
    m = re.fullmatch(r"__(\w+)_chk", base)
    return m.group(1) if m else base


def short_name(function):
    """A function's own name without its scope, parameters and template
    arguments: Two for "ferian::db::(anonymous namespace)::Two(", Format for
    "std::string ferian::(anonymous namespace)::Format<"."""
    name = function.replace("(anonymous namespace)", "").rstrip("(<")
    plain = None
    while plain != name:
        plain, name = name, re.sub(r"<[^<>]*>", "", name)
    return name.split("(", 1)[0].split("::")[-1].strip()


def defined_around(path, line, name):
    """Whether the line of the source file lies in the body of a function of
    that name defined at namespace scope: the nearest head above the line that
    starts in the first column names it."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
    except OSError:
        return False
    i = min(line, len(lines)) - 1
    while i >= 0 and (not lines[i] or lines[i][0] in " \t#}/" or lines[i].startswith("template")):
        i -= 1
    if i < 0:
        return False
    head = ""
    for text in lines[i:line]:
        head += text + "\n"
        if "{" in text:
            break
    return re.search(r"\b" + re.escape(name) + r"\s*[(<]", head) is not None


class Allowance:
    def __init__(self, symbol, file, function, reason, where):
        self.symbol, self.file, self.function, self.reason, self.where = symbol, file, function, reason, where
        self.used = 0

    def names_file(self, file):
        return file == self.file or file.endswith("/" + self.file)

    def matches(self, symbol, plain, chain, root):
        """Whether the reference, its frames innermost first, is this call.
        The frames of the C library's own inline wrappers (a build with
        _FORTIFY_SOURCE) before the caller's are passed over. In an optimised
        build the caller may be inlined into another function: the debugger's
        name of the innermost frame is then the enclosing symbol's, and an
        inlined frame further out has its own name without scope, so the
        function is told by its own name or, innermost, by the source lines
        around the call."""
        if self.symbol not in (plain_c_name(symbol), plain):
            return False
        at = 0
        while at < len(chain) - 1 and not self.names_file(chain[at][1]) and not ours(chain[at][1], root):
            at += 1
        if at >= len(chain):
            return False
        function, file, line = chain[at]
        if not self.names_file(file):
            return False
        if self.function == "*" or function.startswith(self.function):
            return True
        own = short_name(self.function)
        if at > 0 and "(" not in function:
            return function.split("<", 1)[0] == own
        rel = ours(file, root)
        if at == 0 and len(chain) > 1 and rel and line.isdigit():
            return defined_around(os.path.join(root, rel), int(line), own)
        return False


def read_allowances(path):
    allowances = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = [p.strip() for p in line.split("|")]
            if len(parts) != 4 or not all(parts):
                sys.exit(f"{path}:{number}: want \"symbol | file | function or * | why the call keeps the point\"")
            allowances.append(Allowance(*parts, where=f"{path}:{number}"))
    return allowances


def ours(file, root):
    """The file of our sources a line names, relative to the source root, or
    None (a system header, a file a build generated). The debug information of
    an object the compiler cache gave may name the folder of another clone that
    compiled it first: the path is ours when its tail names a file of ours."""
    parts = os.path.normpath(file).split("/")
    for i in range(len(parts)):
        # A tail that climbs ("../main/core/x.cpp" of a build folder outside
        # the tree) would name the file by another path than the source
        # root's own.
        if not parts[i] or parts[i] in (".", "..") or ".." in parts[i:]:
            continue
        rel = "/".join(parts[i:])
        if os.path.isfile(os.path.join(root, rel)) and os.path.isdir(os.path.join(root, parts[i])) \
                and not build_folder(root, parts[i]):
            return rel
    return None


def build_folder(root, top):
    """Whether the folder of the source root is a build folder (its files
    are generated, never sources of ours)."""
    return top.startswith("build") or os.path.isfile(os.path.join(root, top, "CMakeCache.txt"))


def check(tools, objects, root, allowances):
    """The references that fail: {place in our sources: set of descriptions}."""
    found = {}
    undefined = {}
    for path in objects:
        undefined[path] = []
    for line in run([tools.nm, "-u", "-A"] + objects).split("\n"):
        if line.strip():
            path, _, rest = line.partition(":")
            undefined[path].append(rest.split()[-1])
    every = sorted({n for names in undefined.values() for n in names})
    plain = tools.demangle(every)
    for path in objects:
        if not any(forbidden(n, plain[n]) for n in undefined[path]):
            continue
        obj = ObjectFile(tools, path)
        starts = [(sec, off, sym) for sym in undefined[path] if forbidden(sym, plain[sym])
                  for sec, off in obj.references(sym)]
        frames = obj.frames([(sec, off) for sec, off, _ in starts])
        for section, offset, symbol in starts:
            chain = frames[(section, offset)]
            allowed = next((a for a in allowances if chain and a.matches(symbol, plain[symbol], chain, root)), None)
            if allowed:
                allowed.used += 1
                continue
            what = f"{plain[symbol]}: {forbidden(symbol, plain[symbol])}"
            for place in callers_in_our_sources(obj, section, offset, root, plain, set(), 0):
                found.setdefault(place, set()).add(what)
    return found


def callers_in_our_sources(obj, section, offset, root, plain, seen, depth):
    """The lines of our sources that make the reference at (section, offset)."""
    chain = obj.frames([(section, offset)])[(section, offset)]
    for function, file, line in chain:
        rel = ours(file, root)
        if rel:
            return [f"{rel}:{line} (in {function})"]
    inner = chain[0] if chain else ("?", "?", "?")
    header = f"{inner[1]}:{inner[2]} in {os.path.basename(obj.path)}"
    function = obj.function_at(section, offset)
    if function is None or function in seen or depth > 8:
        return [header]
    seen.add(function)
    places = []
    plain.update(obj.tools.demangle([function]))
    calls = obj.references(function)
    obj.frames(calls)
    for sec, off in calls:
        places += [f"{p} through {plain.get(function, function)}"
                   for p in callers_in_our_sources(obj, sec, off, root, plain, seen, depth + 1)]
    return places or [header]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source-root", required=True)
    parser.add_argument("--allowed", required=True)
    for tool in ("nm", "objdump", "addr2line", "ar", "cxxfilt"):
        parser.add_argument("--" + tool, default="c++filt" if tool == "cxxfilt" else tool)
    parser.add_argument("--expect-marked", action="append", default=[])
    parser.add_argument("inputs", nargs="+")
    args = parser.parse_args()
    tools = Tools(args)
    root = os.path.realpath(args.source_root)
    allowances = read_allowances(args.allowed)
    objects = objects_of(tools, args.inputs)
    found = check(tools, objects, root, allowances)

    for place in sorted(found):
        print(f"{place}: {'; '.join(sorted(found[place]))}")
    if args.expect_marked:
        marked, reported = set(), set()
        for source in args.expect_marked:
            rel = os.path.relpath(os.path.realpath(source), root)
            with open(source, encoding="utf-8") as f:
                marked |= {f"{rel}:{n}" for n, line in enumerate(f, 1) if "// plant" in line}
            reported |= {m.group(0) for p in found for m in [re.match(re.escape(rel) + r":\d+", p)] if m}
        missed, extra = sorted(marked - reported), sorted(reported - marked)
        if missed or extra:
            print(f"planted lines not reported: {missed or 'none'}; reported lines not planted: {extra or 'none'}")
            return 1
        print(f"each of the {len(marked)} planted lines reported")
        return 0
    for a in allowances:
        if not a.used:
            print(f"note: {a.where}: the allowance of {a.symbol} in {a.file} matched no call of this build")
    if found:
        print(f"{len(found)} place(s) convert a number in the process locale; "
              "write and read numbers with std::to_chars / std::from_chars (core/text/numdates.h)")
        return 1
    print(f"{len(objects)} objects: no number conversion of the process locale")
    return 0


if __name__ == "__main__":
    sys.exit(main())
