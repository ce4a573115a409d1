#!/usr/bin/env python3
"""Checks the suite's include layering against the rules of docs/architecture.md.

The rules are the lines of the fenced block marked "layers" in that file:
  <folder>  <folder or file it may include from> ...
  widgets   <folder> ...      (the only places that may include widget headers)
A source file falls under the rule of the longest folder its path starts with;
"*/screens/" matches a screens folder anywhere. Tests and benchmarks are not
checked. Widget headers are the files of Qt's QtWidgets include folder.

usage: check-layers.py <source root> <QtWidgets include folder>
Prints every include that breaks a rule and exits 1 when there is one.
"""
import os
import re
import sys


def read_rules(root):
    text = open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8").read()
    m = re.search(r"```layers\n(.*?)```", text, re.S)
    if not m:
        sys.exit("docs/architecture.md has no ```layers block")
    rules, widgets = {}, []
    for line in m.group(1).splitlines():
        line = line.split("#", 1)[0].split()
        if not line:
            continue
        if line[0] == "widgets":
            widgets = line[1:]
        else:
            rules[line[0]] = line[1:]
    return rules, widgets


def matches(path, pattern):
    if pattern.startswith("*/"):
        return ("/" + pattern[2:]) in ("/" + path)
    return path.startswith(pattern)


def rule_for(path, rules):
    best = None
    for folder in rules:
        if path.startswith(folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def main():
    root, widget_dir = sys.argv[1], sys.argv[2]
    rules, widget_places = read_rules(root)
    widget_headers = set(os.listdir(widget_dir)) if os.path.isdir(widget_dir) else set()
    if not widget_headers:
        sys.exit("no widget headers in " + widget_dir)
    # Headers of these places are screens themselves; the native components
    # may show windows of their own but their interfaces are no screens.
    screen_places = [w for w in widget_places if w != "native/"]
    include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
    faults = []
    checked = 0
    for folder in sorted(rules):
        base = os.path.join(root, folder)
        for dirpath, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
                if rule_for(path, rules) != folder:
                    continue
                checked += 1
                allowed = rules[folder]
                may_widgets = any(matches(path, w) for w in widget_places)
                for n, line in enumerate(open(os.path.join(root, path), encoding="utf-8", errors="replace"), 1):
                    m = include.match(line)
                    if not m:
                        continue
                    kind, target = m.groups()
                    if kind == "<":
                        header = target.split("/")[-1]
                        if (target.startswith("QtWidgets/") or header in widget_headers) and not may_widgets:
                            faults.append(f"{path}:{n}: widget header <{target}> outside the screens")
                        continue
                    if "/" not in target or os.path.exists(os.path.join(root, path.rsplit("/", 1)[0], target)):
                        continue  # a file beside it
                    if target.startswith(("build/", "tests/")):
                        faults.append(f"{path}:{n}: includes {target}")
                        continue
                    if not any(target.startswith(a) for a in allowed):
                        faults.append(f"{path}:{n}: {folder} may not include {target}")
                    elif not may_widgets and any(matches(target, w) for w in screen_places):
                        faults.append(f"{path}:{n}: includes the screen header {target}")
    for f in faults:
        print(f)
    print(f"{checked} files checked, {len(faults)} layering faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
