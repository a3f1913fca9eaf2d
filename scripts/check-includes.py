#!/usr/bin/env python3
"""Fails when folders include each other.

A folder is the directory of a source file under app/, sound/ or platform/ (app/phonetics,
sound/codec, ...). A file's #include "..." of a header in another folder makes its folder depend
on that one. Includes point down or sideways, so no folder may depend, directly or through
others, on a folder that depends on it: app/phonetics -> app/main_window -> app/phonetics is
such a cycle. For every group of folders that depend on each other the check prints the cycles
and the include lines that make them, so that one can see which include to move behind an
interface.

    scripts/check-includes.py [FOLDER...]    the trees to check, app sound platform by default

Quoted includes are resolved as the compiler resolves them here: beside the including file
first, then from the top of the source tree. Headers outside the checked trees (the standard
library, other libraries, valuation/include) make no dependency.
"""
import collections
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def source_files(root, trees):
    for tree in trees:
        for folder, _, names in os.walk(os.path.join(root, tree)):
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root)


def resolve(root, including_file, included, trees):
    """The included header as a path from the top of the tree, or None when it lies elsewhere."""
    for base in (os.path.dirname(including_file), ""):
        candidate = os.path.normpath(os.path.join(base, included))
        if os.path.isfile(os.path.join(root, candidate)):
            inside = any(candidate.startswith(tree + os.sep) for tree in trees)
            return candidate if inside else None
    return None


def folder_includes(root, trees):
    """{(folder, included folder): [(file, line number, line)]} for includes across folders."""
    edges = collections.defaultdict(list)
    for path in source_files(root, trees):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = resolve(root, path, match.group(1), trees)
                if header is None:
                    continue
                here, there = os.path.dirname(path), os.path.dirname(header)
                if here != there:
                    edges[(here, there)].append((path, number, line.strip()))
    return edges


def strongly_connected(nodes, successors):
    """Tarjan's components, each a sorted list of folders, iteratively."""
    index, low, on_stack, stack, components = {}, {}, set(), [], []
    counter = 0
    for start in nodes:
        if start in index:
            continue
        work = [(start, iter(successors[start]))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(successors[child])))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                components.append(sorted(component))
    return components


def shortest_path(successors, start, goal, allowed):
    """Folders from start to goal along includes, staying inside allowed."""
    previous = {start: None}
    queue = collections.deque([start])
    while queue:
        node = queue.popleft()
        if node == goal:
            path = []
            while node is not None:
                path.append(node)
                node = previous[node]
            return path[::-1]
        for child in successors[node]:
            if child in allowed and child not in previous:
                previous[child] = node
                queue.append(child)
    return None


def cycles_of(component, successors):
    """One cycle through every include between folders of the component: the include, then the
    shortest way back. Rotated to start at its least folder and without repeats."""
    members = set(component)
    cycles = []
    for folder in component:
        for child in successors[folder]:
            if child not in members:
                continue
            back = shortest_path(successors, child, folder, members)
            cycle = [folder] + back[:-1]
            first = cycle.index(min(cycle))
            cycle = cycle[first:] + cycle[:first]
            if cycle not in cycles:
                cycles.append(cycle)
    return sorted(cycles, key=lambda cycle: (len(cycle), cycle))


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    trees = [tree.rstrip("/") for tree in sys.argv[1:]] or ["app", "sound", "platform"]
    edges = folder_includes(root, trees)
    successors = collections.defaultdict(list)
    for here, there in sorted(edges):
        successors[here].append(there)
    nodes = sorted({folder for edge in edges for folder in edge})
    groups = [group for group in strongly_connected(nodes, successors) if len(group) > 1]
    for group in sorted(groups):
        print(f"include cycle between {', '.join(group)}:")
        for cycle in cycles_of(group, successors):
            print("  " + " -> ".join(cycle + [cycle[0]]))
        print("  made by these includes:")
        members = set(group)
        for here, there in sorted(edges):
            if here in members and there in members:
                print(f"  {here} -> {there}")
                for path, number, line in edges[(here, there)]:
                    print(f"    {path}:{number}: {line}")
    if groups:
        sys.stdout.flush()
        print(f"check-includes: {len(groups)} group(s) of folders include each other; includes must point "
              "down or sideways (give the lower folder an interface that the upper one implements)",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
