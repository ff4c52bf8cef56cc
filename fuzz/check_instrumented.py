#!/usr/bin/env python3
"""Checks that static libraries were built for fuzzing: every object file
with code in them carries the fuzzer's coverage counters and AddressSanitizer
checks, and UndefinedBehaviorSanitizer stops at the first fault (no handler
that reports and goes on). A library built without them hides its edges from
the fuzzer and its faults from the sanitizers.

Usage: fuzz/check_instrumented.py <library.a>...
Prints each object that falls short and exits 1; exits 0 when all pass."""
import subprocess
import sys

# UBSan handlers that have no "_abort" form: they stop in any case.
ALWAYS_FATAL = {"__ubsan_handle_builtin_unreachable", "__ubsan_handle_missing_return"}
# Functions the sanitizers add to every object, even one with no code of
# its own (an empty translation unit of moc's).
SANITIZER_MADE = ("asan.module_", "sancov.module_")


def objects(archive):
    """{object name: (defined code symbols, undefined symbols)} from nm."""
    out = subprocess.run(["nm", "-A", archive], check=True, capture_output=True, text=True).stdout
    objs = {}
    prefix = archive + ":"
    for line in out.splitlines():
        # "<archive>:<object>:<value> <type> <name>", the value blank for "U"
        if not line.startswith(prefix):
            continue
        obj, _, rest = line[len(prefix):].partition(":")
        fields = rest.split()
        if len(fields) < 2:
            continue
        kind, name = fields[-2], fields[-1]
        code, undefined = objs.setdefault(obj, (set(), set()))
        if kind in "TtW" and not name.startswith(SANITIZER_MADE):
            code.add(name)
        elif kind == "U":
            undefined.add(name)
    return objs


def problems(archive):
    found = []
    for obj, (code, undefined) in sorted(objects(archive).items()):
        if not code:
            continue  # no code of its own: nothing to cover
        if "__sanitizer_cov_8bit_counters_init" not in undefined:
            found.append(f"{archive}: {obj}: no fuzzer coverage")
        if not any(u.startswith("__asan_") for u in undefined):
            found.append(f"{archive}: {obj}: no AddressSanitizer checks")
        recoverable = sorted(u for u in undefined if u.startswith("__ubsan_handle_")
                             and not u.endswith("_abort") and u not in ALWAYS_FATAL)
        if recoverable:
            found.append(f"{archive}: {obj}: UndefinedBehaviorSanitizer recovers ({recoverable[0]})")
    return found


def main(argv):
    if len(argv) < 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    found = []
    for archive in argv[1:]:
        found += problems(archive)
    for p in found:
        print("not instrumented: " + p)
    if not found:
        print(f"instrumented: {len(argv) - 1} libraries")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
