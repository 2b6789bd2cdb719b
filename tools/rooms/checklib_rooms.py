#!/usr/bin/env python3
"""Checks that the includes between the rooms of checklib/ run one way.

Reads every source file below checklib/<room>/, collects the rooms its
"checklib/<room>/..." includes name, and fails when the room graph has a
cycle (a room that includes, directly or through others, a room that
includes it back) or when a room's code includes the whole run-state header
checklib/libstate.h (which includes every room; a room includes its own
section instead). Prints the graph and exits 0 when it is clean.

    python3 tools/rooms/checklib_rooms.py [source-root]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"checklib/([^"]+)"', re.M)


def room_graph(root):
    base = os.path.join(root, "checklib")
    edges = {}
    faults = []
    for room in sorted(os.listdir(base)):
        folder = os.path.join(base, room)
        if not os.path.isdir(folder):
            continue
        edges.setdefault(room, {})
        for dirpath, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for target in INCLUDE.findall(text):
                    if "/" not in target:
                        faults.append(f"{rel}: includes checklib/{target}, the whole run state; include the room's own section")
                        continue
                    other = target.split("/", 1)[0]
                    if other != room:
                        edges[room].setdefault(other, []).append(rel)
    return edges, faults


def find_cycle(edges):
    state = {}
    stack = []

    def visit(room):
        state[room] = 1
        stack.append(room)
        for other in sorted(edges.get(room, {})):
            if state.get(other) == 1:
                return stack[stack.index(other):] + [other]
            if state.get(other) is None:
                found = visit(other)
                if found:
                    return found
        stack.pop()
        state[room] = 2
        return None

    for room in sorted(edges):
        if state.get(room) is None:
            found = visit(room)
            if found:
                return found
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    edges, faults = room_graph(root)
    for room in sorted(edges):
        print(f"{room} -> {', '.join(sorted(edges[room])) or '(none)'}")
    cycle = find_cycle(edges)
    if cycle:
        faults.append("rooms include each other: " + " -> ".join(cycle))
        for a, b in zip(cycle, cycle[1:]):
            faults.append(f"  {a} -> {b}: {', '.join(sorted(set(edges[a][b])))}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
