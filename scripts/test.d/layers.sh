#!/usr/bin/env bash
# The floors of src/: every #include "folder/file.h" of a file under src/ must name a folder that
# the including folder may use. The table below is the "may use" column of the design notes; a
# header that lives in no folder of src/ (a generated one, such as clerk_config.h) is always fine.
# Below the shell, only src/platform/ touches the operating system: no other folder includes the
# system's own headers (POSIX, Linux), and no platform header exposes them.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec python3 - <<'EOF'
import pathlib, re, sys

# folder -> the folders (or single headers) it may include, besides its own files
MAY_USE = {
    "main.cpp": {"shell", "lib", "commands", "modules", "platform", "base"},
    "shell":    {"modules", "platform", "base"},
    "lib":      {"commands", "modules", "platform", "base"},
    "commands": {"modules", "platform", "base"},
    "modules":  {"platform", "base"},
    "platform": {"base"},
    "base":     set(),
}

# Folders that reach the operating system only through src/platform/.
OS_FREE = {"lib", "commands", "modules", "base"}
OS_HEADER = re.compile(r'^\s*#\s*include\s+<((sys|linux|asm|arpa|netinet|net)/[^>]+|unistd\.h|fcntl\.h|dirent\.h|'
                       r'poll\.h|signal\.h|spawn\.h|pthread\.h|pwd\.h|grp\.h|termios\.h|dlfcn\.h)>')

# The standard library's own ways to the disk count as well.
DISK_CALL = re.compile(r'\b(fs|filesystem)::(exists|status|symlink_status|is_directory|is_regular_file|is_symlink|'
                       r'create_directory|create_directories|remove|remove_all|rename|copy|copy_file|file_size|'
                       r'last_write_time|canonical|weakly_canonical|directory_iterator|recursive_directory_iterator|'
                       r'resize_file|permissions)\b|\bstd::(ifstream|ofstream|fstream)\b|\b(fopen|realpath)\(')

src = pathlib.Path("src")
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
faults = []
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp") or not path.is_file():
        continue
    relative = path.relative_to(src)
    floor = relative.parts[0] if len(relative.parts) > 1 else relative.name
    if floor not in MAY_USE:
        faults.append(f"{path}: the folder '{floor}' has no row in the table of floors")
        continue
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        system = OS_HEADER.match(line)
        if system and (floor in OS_FREE or (floor == "platform" and path.suffix == ".h")):
            faults.append(f"{path}:{number}: '{floor}' may not include the system header <{system.group(1)}>")
            continue
        call = DISK_CALL.search(line)
        if call and floor in OS_FREE and not line.lstrip().startswith("//"):
            faults.append(f"{path}:{number}: '{floor}' reaches the disk past the platform layer: {call.group(0)}")
            continue
        match = include.match(line)
        if not match:
            continue
        target = match.group(1)
        parts = pathlib.PurePosixPath(target).parts
        if len(parts) < 2 or not (src / parts[0]).is_dir():
            continue  # generated headers, or a header beside the file
        if parts[0] == floor or parts[0] in MAY_USE[floor] or target in MAY_USE[floor]:
            continue
        faults.append(f"{path}:{number}: '{floor}' may not include \"{target}\"")

for fault in faults:
    print(fault)
if faults:
    print(f"{len(faults)} include(s) cross the floors the wrong way or reach past the platform layer")
    sys.exit(1)
print("every include of src/ goes to a floor its folder may use")
EOF
