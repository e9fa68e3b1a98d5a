#!/usr/bin/env python3
"""Checks the include graph of src/ against the layering.

Fails (status 1) when two folders include each other, directly or through a
longer cycle, at any depth (src/resources and src/resources/update as much as
src/resources and src/core), or when an include points up the layers:
platform <- core <- subsystems <- app. Usage: scripts/check-layers.py [SRC]
"""
import collections
import os
import re
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
RANK = {"platform": 0, "core": 1, "app": 3}  # every other top folder is a subsystem (2)


def rank(folder):
    return RANK.get(folder.split("/")[0], 2)


def edges_by_folder():
    edges = collections.defaultdict(set)
    for d, _, files in os.walk(ROOT):
        here = os.path.relpath(d, ROOT)
        for f in files:
            if not f.endswith((".h", ".cpp")):
                continue
            text = open(os.path.join(d, f), encoding="utf-8", errors="replace").read()
            for inc in INCLUDE.findall(text):
                if not os.path.exists(os.path.join(ROOT, inc)):
                    continue  # a library or system header
                there = os.path.dirname(inc)
                if there != here:
                    edges[here].add((there, os.path.join(here, f), inc))
    return edges


def cycles(graph):
    """Strongly connected components with more than one folder (Tarjan)."""
    index, low, stack, on, out = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in graph.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                out.append(sorted(comp))

    for v in list(graph):
        if v not in index:
            visit(v)
    return out


def main():
    edges = edges_by_folder()
    problems = []
    # Every depth: leaf folders, then folders cut to 1 and 2 levels.
    for depth in (None, 1, 2):
        cut = (lambda p: p) if depth is None else (lambda p: "/".join(p.split("/")[:depth]))
        graph = collections.defaultdict(set)
        for a, targets in edges.items():
            for b, _, _ in targets:
                if cut(a) != cut(b):
                    graph[cut(a)].add(cut(b))
        for comp in cycles(graph):
            problems.append("folders include each other: " + " <-> ".join(comp))
    for a, targets in sorted(edges.items()):
        for b, src, inc in sorted(targets):
            if rank(b) > rank(a):
                problems.append(f"include points up the layers: {src} includes {inc}")
    for p in sorted(set(problems)):
        print(p)
    if problems:
        return 1
    print(f"layers: {len(edges)} folders, no folder cycle, every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
