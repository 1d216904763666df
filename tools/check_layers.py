#!/usr/bin/env python3
"""The layering check: every #include in the system's own code must run down the declared order of layers.

The top-level folders are ordered app > screens, diagnostics > report > catalogue > probes > platform, and the
frameworks under platform/ have an order of their own (FRAMEWORK_RANKS below; what each uses is read from
platform/CMakeLists.txt, the list its library links). A file may include a header of its own
unit, of a unit it declares as a dependency, and nothing else: an include that runs up the order, or across to a unit
it does not depend on, is reported with its file and line, and the check fails. So is a Qt or Linux header (and the
system libraries' own headers: curl, ICU, udev, netlink, ...) included outside platform/, which alone speaks to them.

Usage: check_layers.py [--graph] SOURCE_DIR
  --graph   print the include edges between units instead of checking them
"""

import os
import re
import sys

# The frameworks under platform/ by rank, bottom first. What each one uses is read from platform/CMakeLists.txt
# (tavrin_framework(NAME USES ...)), the same list its library is linked to. A framework may use frameworks of a lower
# rank, or of its own rank where the uses between them run one way only.
FRAMEWORK_RANKS = {
    "host": 0,
    "foundation": 1,
    "corefoundation": 2, "dispatch": 2,
    "avfoundation": 3, "systemconfiguration": 3, "reachability": 3, "corelocation": 3, "coremotion": 3,
    "commoncrypto": 3, "storekit": 3, "analytics": 3,
    "coregraphics": 4,
    "uikit": 5,
    "messageui": 6, "webkit": 6,
}

# The top-level folders, bottom first, each with the folders it may include. "platform" stands for every framework.
TOP_LEVEL = [
    ("platform", 0, []),
    ("probes", 1, ["platform"]),
    ("catalogue", 2, ["platform", "probes"]),
    ("report", 3, ["platform", "probes", "catalogue"]),
    ("diagnostics", 4, ["platform", "probes", "catalogue", "report"]),
    ("screens", 4, ["platform", "probes", "catalogue", "report", "diagnostics"]),
    ("app", 5, ["platform", "probes", "catalogue", "report", "diagnostics", "screens"]),
]

# Folders searched for a quoted include after the including file's own folder, as the build's include paths are.
INCLUDE_ROOTS = ["platform", "probes", "probes/power", "catalogue", "report", "screens", "diagnostics",
                 "diagnostics/BasicTestScreens", "app"]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')

# Headers that only platform/ may include: Qt's, the kernel's and the C library's Linux and POSIX interfaces, and the
# system libraries the platform wraps. The C and C++ standard headers stay open to every layer.
PLATFORM_ONLY_HEADER = re.compile(
    r"^(Q|qt"  # Qt: <QString>, <QtCore/...>, <qtversion.h>
    r"|(linux|sys|asm|asm-generic|net|netinet|netpacket|arpa|bits|netlink|libnl3|curl|unicode|openssl|pci|libudev"
    r"|scsi|mtd|drm|xf86drm|libdrm|dbus|glib|gio|systemd)/"
    r"|(unistd|libudev|fcntl|dlfcn|dirent|poll|pthread|sched|termios|ifaddrs|pwd|grp|glob|spawn|syslog|ftw|fnmatch"
    r"|mntent|link|elf|execinfo|netdb|resolv|utmp|utmpx|wordexp|semaphore|mqueue|aio|libgen|xf86drm|sensors)\.h$)")


FRAMEWORKS = []  # (name, rank, uses), filled from the build's declaration


def read_frameworks(root):
    with open(os.path.join(root, "platform", "CMakeLists.txt"), encoding="utf-8") as f:
        text = f.read()
    declared = []
    for match in re.finditer(r"^tavrin_framework\(([^)]*)\)", text, re.MULTILINE):
        words = match.group(1).split()
        uses, taking = [], False
        for word in words[1:]:
            if word.isupper():
                taking = word == "USES"
            elif taking:
                uses.append(word)
        declared.append((words[0], uses))
    return declared


def unit_of(path):
    """The layer a repository-relative path belongs to, or None for code outside the layers (tests, tools)."""
    parts = path.split("/")
    if parts[0] == "platform":
        return "platform/" + parts[1] if len(parts) > 2 else None
    if parts[0] in dict((name, rank) for name, rank, _ in TOP_LEVEL):
        return parts[0]
    return None


def allowed(source_unit, target_unit):
    if source_unit == target_unit:
        return True
    frameworks = {name: (rank, deps) for name, rank, deps in FRAMEWORKS}
    top = {name: (rank, deps) for name, rank, deps in TOP_LEVEL}
    source_top = source_unit.split("/")[0]
    target_top = target_unit.split("/")[0]
    if source_top == "platform" and target_top == "platform":
        source = frameworks.get(source_unit.split("/")[1])
        return source is not None and target_unit.split("/")[1] in source[1]
    return target_top in top[source_top][1]


def describe(source_unit, target_unit):
    frameworks = {name: rank for name, rank, _ in FRAMEWORKS}
    top = {name: rank for name, rank, _ in TOP_LEVEL}

    def rank(unit):
        head = unit.split("/")
        if head[0] == "platform" and len(head) > 1:
            return (0, frameworks.get(head[1], 99))
        return (top[head[0]], 0)

    if rank(target_unit) > rank(source_unit):
        return "runs up the order"
    return "runs across to a unit it does not use (" + ("platform/CMakeLists.txt" if source_unit.startswith(
        "platform/") else "tools/check_layers.py") + " declares what it uses)"


def check_table(declared):
    """The declared uses themselves must run down the order (or one way between frameworks of one rank)."""
    problems = []
    names = [name for name, _ in declared]
    for name in FRAMEWORK_RANKS:
        if name not in names:
            problems.append(f"platform/CMakeLists.txt: framework {name} has no tavrin_framework() declaration")
    for name, uses in declared:
        if name not in FRAMEWORK_RANKS:
            problems.append(f"platform/CMakeLists.txt: framework {name} has no place in the order of layers")
            continue
        for dep in uses:
            if dep not in FRAMEWORK_RANKS or FRAMEWORK_RANKS[dep] > FRAMEWORK_RANKS[name]:
                problems.append(f"platform/CMakeLists.txt: framework {name} uses {dep}, which is not below it")
    # No loop among the declared uses (two frameworks of one rank may use each other one way only).
    graph = dict(declared)
    state = {}

    def visit(node, trail):
        if state.get(node) == "done":
            return
        if state.get(node) == "open":
            problems.append("platform/CMakeLists.txt: the frameworks use each other in a loop: " +
                            " -> ".join(trail[trail.index(node):] + [node]))
            return
        state[node] = "open"
        for dep in graph.get(node, []):
            visit(dep, trail + [node])
        state[node] = "done"

    for name in graph:
        visit(name, [])
    top = {name: rank for name, rank, _ in TOP_LEVEL}
    for name, rank, deps in TOP_LEVEL:
        for dep in deps:
            if dep not in top or top[dep] > rank:
                problems.append(f"folder {name} declares {dep}, which is not below it")
    return problems


def sources(root):
    for top in [name for name, _, _ in TOP_LEVEL]:
        base = os.path.join(root, top)
        for directory, _, files in os.walk(base):
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(directory, name), root)


def resolve(root, including, header):
    candidates = [os.path.join(os.path.dirname(including), header)] + [os.path.join(r, header) for r in INCLUDE_ROOTS]
    for candidate in candidates:
        if os.path.isfile(os.path.join(root, candidate)):
            return os.path.normpath(candidate)
    return None


def main(argv):
    graph = "--graph" in argv
    args = [a for a in argv[1:] if not a.startswith("--")]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    FRAMEWORKS[:] = [(name, FRAMEWORK_RANKS.get(name, 99), uses) for name, uses in read_frameworks(root)]
    problems = check_table([(name, uses) for name, _, uses in FRAMEWORKS])
    edges = {}
    for path in sorted(sources(root)):
        source_unit = unit_of(path)
        if source_unit is None:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                system = SYSTEM_INCLUDE.match(line)
                if system and not source_unit.startswith("platform/") and PLATFORM_ONLY_HEADER.match(system.group(1)):
                    problems.append(f"{path}:{number}: includes <{system.group(1)}>, a Qt or system header: "
                                    f"{source_unit} must call the platform layer for it")
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, path, match.group(1))
                if target is None:
                    continue  # a generated or outside header
                target_unit = unit_of(target)
                if target_unit is None or target_unit == source_unit:
                    continue
                edges.setdefault((source_unit, target_unit), []).append(f"{path}:{number}")
                if not allowed(source_unit, target_unit):
                    problems.append(f"{path}:{number}: includes \"{match.group(1)}\" ({target_unit}): "
                                    f"{source_unit} {describe(source_unit, target_unit)}")
    if graph:
        for (a, b), where in sorted(edges.items()):
            mark = "" if allowed(a, b) else "  WRONG WAY"
            print(f"{a} -> {b} ({len(where)}){mark}")
        return 0
    for problem in problems:
        print(problem)
    if problems:
        print(f"layering check: {len(problems)} include(s) break the declared order of layers")
        return 1
    print("layering check: every include runs down the declared order of layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
