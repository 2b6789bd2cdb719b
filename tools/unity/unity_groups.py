#!/usr/bin/env python3
"""Writes cmake/UnityGroups.cmake: the sources of each library and program
put together in groups that compile as one file each (CMake's unity build in
GROUP mode).

Files compiled as one share their file-scope names: two helpers of the same
name in anonymous namespaces, two `static` functions, two constants or two
local classes would clash. So the files of a group never declare the same
file-scope name (as far as a plain reading of the source tells; the compiler
tells the rest, and a file it refuses to combine goes into KEEP_APART below).
Files not named in the output (new files, the ones kept apart) compile alone,
as before, so a source added later never breaks the build: run this again to
take it into a group.

    tools/unity/unity_groups.py [--check]

--check: exit 1 when cmake/UnityGroups.cmake is not what the sources give.
"""
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
OUTPUT = os.path.join(ROOT, 'cmake', 'UnityGroups.cmake')
GROUP_SIZE = 8
# Folders whose sources make one library or program each at this depth.
TOP_LEVEL = {'core', 'checklib', 'applib', 'app'}
TWO_LEVEL = {'checks', 'script', 'db', 'ui', 'tests', 'tools'}
# Files the compiler refuses to combine although no clash shows in their
# names (macros that expand to file-scope names, using-directives that make
# a neighbour's call ambiguous).
KEEP_APART = {
    # built without the sanitizers, loaded into other programs
    'tests/support/preload/unlink_hold.cpp',
}

IDENT = r'[A-Za-z_][A-Za-z_0-9]*'
TOKEN = re.compile(r'%s|::|[{}();=<>,\[\]]|\S' % IDENT)


def strip_code(text):
    """The text without comments, string and character literals (each
    replaced by a space); preprocessor lines are kept apart."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            i = n if j < 0 else j + 2
            out.append(' ')
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            j = text.find('(', i + 2)
            delim = text[i + 2:j]
            k = text.find(')' + delim + '"', j)
            i = n if k < 0 else k + len(delim) + 2
            out.append(' ""')
        elif c == '"':
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == '\\' else 1
            i = j + 1
            out.append(' ""')
        elif c == "'":
            # a digit separator (1'000) or a character literal
            if i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum() and not text[i - 1] in 'uULR8':
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == '\\' else 1
            i = j + 1
            out.append(' 0')
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def file_scope_names(path):
    """The names a source declares at file scope that would clash with a
    neighbour's in one translation unit."""
    with open(path, encoding='utf-8', errors='replace') as f:
        text = f.read()
    names = set()
    code_lines = []
    continued = False
    for line in strip_code(text).split('\n'):
        stripped = line.strip()
        if continued or stripped.startswith('#'):
            m = re.match(r'#\s*define\s+(%s)' % IDENT, stripped)
            if m:
                names.add('#' + m.group(1))
            continued = stripped.endswith('\\')
            code_lines.append('')
        else:
            code_lines.append(line)
    tokens = TOKEN.findall('\n'.join(code_lines))

    scopes = []  # 'ns', 'anon' or 'body' per open brace
    statement = []

    def at_file_scope():
        return all(s in ('ns', 'anon') for s in scopes)

    def internal(stmt):
        return 'anon' in scopes or any(t in ('static', 'const', 'constexpr', 'inline') for t in stmt)

    def name_before(stmt, index):
        j = index - 1
        while j >= 0 and stmt[j] in ('>', ']'):
            # skip template arguments or array bounds back to their opener
            close, opener, depth = stmt[j], '<' if stmt[j] == '>' else '[', 0
            while j >= 0:
                if stmt[j] == close:
                    depth += 1
                elif stmt[j] == opener:
                    depth -= 1
                    if depth == 0:
                        break
                j -= 1
            j -= 1
        # A name that opens the statement has no type before it: a macro's
        # use (TEST(...) {), not a declaration.
        if j > 0 and re.fullmatch(IDENT, stmt[j]) and stmt[j - 1] != '::':
            if stmt[j] != 'operator' and not (j > 0 and stmt[j - 1] == 'operator'):
                return stmt[j]
        return None

    def declared(stmt, opening_brace):
        if not stmt:
            return
        first = 0
        if stmt[0] == 'template':
            depth = 0
            for k, t in enumerate(stmt):
                if t == '<':
                    depth += 1
                elif t == '>':
                    depth -= 1
                    if depth == 0:
                        first = k + 1
                        break
        body = stmt[first:]
        if not body:
            return
        if body[0] == 'using':
            if len(body) > 2 and body[2] == '=':
                names.add(body[1])  # an alias
            elif len(body) > 1 and body[1] != 'namespace' and re.fullmatch(IDENT, body[-1]):
                # a using-declaration: the name is seen unqualified; the same
                # one in two files declares the same thing
                names.add((body[-1], ''.join(body[1:]).lstrip(':')))
            return
        if body[0] == 'typedef':
            idents = [t for t in body if re.fullmatch(IDENT, t)]
            if idents:
                names.add(idents[-1])
            return
        if body[0] in ('class', 'struct', 'union', 'enum'):
            k = 1
            while k < len(body) and body[k] in ('class', 'struct', '[', ']', 'alignas'):
                k += 1
            if opening_brace and k < len(body) and re.fullmatch(IDENT, body[k]) and not (
                    k + 1 < len(body) and body[k + 1] == '::'):
                names.add(body[k])
            return
        if body[0] in ('extern', 'friend', 'namespace'):
            return
        depth = 0
        for k, t in enumerate(body):
            if t in ('<',):
                depth += 1
            elif t == '>':
                depth -= 1
            elif depth == 0 and t == '=':
                name = name_before(body, k)
                if name:
                    names.add(name)
                return
            elif depth == 0 and t == '(':
                name = name_before(body, k)
                if name and internal(body):
                    # a function, or a variable initialised with parentheses
                    names.add(name)
                return
        name = name_before(body, len(body))
        if name and internal(body):
            names.add(name)

    for t in tokens:
        if t == '{':
            if at_file_scope():
                if statement and statement[0] == 'namespace':
                    scopes.append('anon' if len(statement) == 1 or statement[1] == 'inline' and len(statement) == 2 else 'ns')
                elif statement and statement[0] == 'extern':
                    scopes.append('ns')
                else:
                    declared(statement, True)
                    scopes.append('body')
                statement = []
            else:
                scopes.append('body')
        elif t == '}':
            if scopes:
                scopes.pop()
            statement = []
        elif t == ';':
            if at_file_scope():
                declared(statement, False)
            statement = []
        else:
            if at_file_scope():
                statement.append(t)
    return names


def tagged(names, rel):
    """name -> what it names: a using-declaration's entity, else the file's own."""
    result = {}
    for name in names:
        if isinstance(name, tuple):
            result[name[0]] = 'using ' + name[1]
        else:
            result[name] = rel
    return result


def clash(names, taken):
    return any(name in taken and taken[name] != meaning for name, meaning in names.items())


def group_key(rel):
    parts = rel.split('/')
    if parts[0] in TOP_LEVEL:
        return parts[0]
    if parts[0] in TWO_LEVEL and len(parts) > 2:
        return '/'.join(parts[:2])
    return None


def configures_headers(path):
    """Whether the source defines a macro before its first include: a switch
    for the headers it includes (such as a loader that names a library's
    functions themselves), which must not reach its neighbours' includes."""
    with open(path, encoding='utf-8', errors='replace') as f:
        for line in f:
            stripped = line.strip()
            if stripped.startswith('#include'):
                return False
            if re.match(r'#\s*define\b', stripped):
                return True
    return False


def sources():
    found = []
    for top in sorted(TOP_LEVEL | TWO_LEVEL):
        for base, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith('.cpp'):
                    rel = os.path.relpath(os.path.join(base, name), ROOT)
                    if group_key(rel) and rel not in KEEP_APART and not configures_headers(
                            os.path.join(ROOT, rel)):
                        found.append(rel)
    return found


def groups():
    by_key = {}
    for rel in sources():
        by_key.setdefault(group_key(rel), []).append(rel)
    result = []
    for key in sorted(by_key):
        open_groups = []  # [files, names]
        for rel in by_key[key]:
            names = tagged(file_scope_names(os.path.join(ROOT, rel)), rel)
            for files, taken in open_groups:
                if len(files) < GROUP_SIZE and not clash(names, taken):
                    files.append(rel)
                    taken.update(names)
                    break
            else:
                open_groups.append([[rel], dict(names)])
        for number, (files, _) in enumerate(open_groups):
            if len(files) > 1:
                result.append(('%s_%d' % (key.replace('/', '_'), number), files))
    return result


def render():
    lines = ['# Made by tools/unity/unity_groups.py: the groups of sources that compile',
             '# as one file each (cmake/FerianUnity.cmake). Run it again after adding a',
             '# source; a file not named here compiles alone.']
    for name, files in groups():
        lines.append('ferian_unity_group(%s' % name)
        for rel in files:
            lines.append('  %s' % rel)
        lines[-1] += ')'
    return '\n'.join(lines) + '\n'


def main():
    text = render()
    if '--check' in sys.argv[1:]:
        with open(OUTPUT, encoding='utf-8') as f:
            if f.read() != text:
                print('cmake/UnityGroups.cmake is out of date: run tools/unity/unity_groups.py', file=sys.stderr)
                return 1
        return 0
    with open(OUTPUT, 'w', encoding='utf-8') as f:
        f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
