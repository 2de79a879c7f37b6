#!/usr/bin/env python3
"""Fails when the folders under src/ include each other in a circle.

Every folder (and sub-folder) of src/ is a node; a quoted #include from a file in one folder of a
header in another is an arrow. Folders must form a graph without cycles, so each one can be read,
built and tested from the folders below it. Prints every cycle with the includes that make it.
"""
import collections
import os
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')


def folder_arrows(src):
    arrows = collections.defaultdict(lambda: collections.defaultdict(list))
    for directory, _, files in os.walk(src):
        here = os.path.relpath(directory, src)
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(directory, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                for line in source:
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = os.path.join(src, match.group(1))
                    if not os.path.exists(target):
                        target = os.path.join(directory, match.group(1))
                        if not os.path.exists(target):
                            continue
                    there = os.path.relpath(os.path.dirname(os.path.normpath(target)), src)
                    if there != here:
                        arrows[here][there].append(f"{os.path.relpath(path, src)} -> {match.group(1)}")
    return arrows


def cycles(arrows):
    """Strongly connected groups of more than one folder (Tarjan, iterative)."""
    nodes = sorted(set(arrows) | {t for targets in arrows.values() for t in targets})
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    counter = 0
    for start in nodes:
        if start in index:
            continue
        work = [(start, iter(sorted(arrows.get(start, {}))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for succ in successors:
                if succ not in index:
                    index[succ] = low[succ] = counter
                    counter += 1
                    stack.append(succ)
                    on_stack.add(succ)
                    work.append((succ, iter(sorted(arrows.get(succ, {})))))
                    advanced = True
                    break
                if succ in on_stack:
                    low[node] = min(low[node], index[succ])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    groups.append(sorted(group))
    return groups


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    arrows = folder_arrows(os.path.normpath(src))
    found = cycles(arrows)
    for group in found:
        print("include cycle between folders: " + ", ".join(group))
        for folder in group:
            for target in sorted(arrows[folder]):
                if target in group:
                    for include in arrows[folder][target][:3]:
                        print(f"  {include}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
