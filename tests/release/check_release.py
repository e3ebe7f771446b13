#!/usr/bin/env python3
"""What a user gets from a build: an install and a release archive.

  check_release.py install --cmake CMAKE --build BUILD [--emulator WINE]
      installs BUILD into a folder of its own and runs the installed
      modhost from elsewhere on the installed module file;
  check_release.py archive --cpack CPACK --build BUILD --archive NAME
                   [--module] [--emulator WINE]
      makes BUILD's archive with CPack, unpacks it, verifies SHA256SUMS as
      a user would (sha256sum -c), checks it covers every file, and runs
      the unpacked modhost from the unpacked folder;
  check_release.py archive --file ARCHIVE [--module] [--emulator WINE]
      the same checks of an archive already made (scripts/release).

Everything is written under a folder of its own in TMPDIR (default /tmp),
removed at the end. Exits 0 when all holds, 1 with one line per fault.
"""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

TIMEOUT = 300
# What was checked, printed when all holds.
NOTES = []


def sha256(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def files_under(folder):
    found = set()
    for root, _, names in os.walk(folder):
        for name in names:
            found.add(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
    return found


# The binding's CMake package (component "sdk"): its folders, and the files
# an author's find_package and build cannot do without.
SDK_FOLDERS = ("include/se_sdk2/", "src/se_sdk2/", "lib/cmake/se_sdk2/")
SDK_REQUIRED = {"lib/cmake/se_sdk2/" + name for name in (
    "se_sdk2Config.cmake", "se_sdk2ConfigVersion.cmake", "se_sdk2.cmake", "se_sdk2_check_module.cmake",
    "module_size.cmake", "mingw-w64-i686.cmake", "wine-run", "wine-env")} | {
    "include/se_sdk2/se_exports.h", "include/se_sdk2/SEGUI_base.h", "include/se_sdk2/SEModule_base.h",
    "src/se_sdk2/SEGUI_base.cpp", "src/se_sdk2/SEModule_base.cpp"}


def split_sdk(faults, files, where):
    """The files outside the package's folders; a fault when the package lacks one of its own."""
    sdk = {name for name in files if name.startswith(SDK_FOLDERS)}
    missing = SDK_REQUIRED - sdk
    if missing:
        faults.append(f"{where} lacks the package's {sorted(missing)}")
    return files - sdk


def modhost_name(emulator):
    return "modhost.exe" if emulator else "modhost"


def run_modhost(emulator, program, arguments, cwd):
    command = ([emulator] if emulator else []) + [program] + arguments
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=TIMEOUT)


def check_info(faults, emulator, program, module, cwd, expected_sha):
    """modhost info names the module by its SHA-256, which must be the file's."""
    result = run_modhost(emulator, program, ["info", module], cwd)
    if result.returncode != 0:
        faults.append(f"{program} info {module} ended with status {result.returncode}: {result.stderr.strip()}")
        return
    match = re.search(r"^sha256\s+([0-9a-f]{64})\s*$", result.stdout, re.M)
    if not match:
        faults.append(f"{program} info {module} printed no sha256 line")
    elif match.group(1) != expected_sha:
        faults.append(f"{program} info {module} printed sha256 {match.group(1)}, the file's is {expected_sha}")
    else:
        NOTES.append(f"modhost info {module}: sha256 {expected_sha}")


def check_install(args, work):
    faults = []
    prefix = os.path.join(work, "prefix")
    result = subprocess.run([args.cmake, "--install", args.build, "--prefix", prefix],
                            capture_output=True, text=True, timeout=TIMEOUT)
    if result.returncode != 0:
        return [f"cmake --install ended with status {result.returncode}: {result.stderr.strip()}"]
    program = f"bin/{modhost_name(args.emulator)}"
    expected = {program, "kx_Tolvar.sem", "docs/modhost.md", "INSTALL.txt"}
    installed = split_sdk(faults, files_under(prefix), "the install")
    if installed != expected:
        faults.append(f"the install holds {sorted(installed)}, not {sorted(expected)}")
        return faults
    # INSTALL.txt names what the folder holds: each name in its list is
    # there, but what it says only the archive carries.
    with open(os.path.join(prefix, "INSTALL.txt"), encoding="utf-8") as file:
        listing = re.findall(r"^  (\S+(?:, \S+)*(?: and \S+)?)( +(.*))?$", file.read(), re.M)
    names = []
    for words, _, said in listing:
        if not said.startswith("in the archive only"):
            names += [name.rstrip(",\\") for name in re.split(r",? and |, ", words)]
    for name in names:
        if "/" in name or "." in name:
            if not os.path.exists(os.path.join(prefix, name.replace("\\", "/"))):
                faults.append(f"INSTALL.txt names {name}, which the install does not hold")
    if "kx_Tolvar.sem" not in names:
        faults.append("INSTALL.txt does not name the module file kx_Tolvar.sem the install holds")
    # From another folder, by absolute paths: nothing the program needs may
    # be looked for beside the build.
    elsewhere = os.path.join(work, "elsewhere")
    os.mkdir(elsewhere)
    module = os.path.join(prefix, "kx_Tolvar.sem")
    check_info(faults, args.emulator, os.path.join(prefix, program), module, elsewhere, sha256(module))
    return faults


def unpack(archive, folder):
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as packed:
            packed.extractall(folder)
            # zipfile drops the permission bits; a user's unzip keeps them.
            for entry in packed.infolist():
                mode = entry.external_attr >> 16
                if mode:
                    os.chmod(os.path.join(folder, entry.filename), mode & 0o777)
    else:
        with tarfile.open(archive) as packed:
            packed.extractall(folder)


def make_archive(args, work):
    """The archive's path, or a list of faults."""
    packages = os.path.join(work, "packages")
    result = subprocess.run([args.cpack, "--config", os.path.join(args.build, "CPackConfig.cmake"), "-B", packages],
                            capture_output=True, text=True, timeout=TIMEOUT)
    if result.returncode != 0:
        return [f"cpack ended with status {result.returncode}: {result.stdout.strip()} {result.stderr.strip()}"]
    made = sorted(name for name in os.listdir(packages) if os.path.isfile(os.path.join(packages, name)))
    if made != [args.archive]:
        return [f"cpack made {made}, not [{args.archive!r}]"]
    return os.path.join(packages, args.archive)


def check_archive(args, work):
    faults = []
    archive = os.path.abspath(args.file) if args.file else make_archive(args, work)
    if isinstance(archive, list):
        return archive
    unpacked = os.path.join(work, "unpacked")
    unpack(archive, unpacked)
    top = re.sub(r"\.(zip|tar\.gz)$", "", os.path.basename(archive))
    folders = os.listdir(unpacked)
    if folders != [top]:
        return [f"the archive holds {folders}, not the one folder {top!r}"]
    folder = os.path.join(unpacked, top)

    program = f"bin/{modhost_name(args.emulator)}"
    expected = {program, "docs/modhost.md", "INSTALL.txt", "SHA256SUMS"}
    if args.module:
        expected.add("kx_Tolvar.sem")
    present = files_under(folder)
    outside_sdk = split_sdk(faults, present, "the archive's folder")
    if outside_sdk != expected:
        faults.append(f"the archive's folder holds {sorted(outside_sdk)} besides the package, not {sorted(expected)}")

    # As the install text tells a user to check it.
    check = subprocess.run(["sha256sum", "-c", "--strict", "SHA256SUMS"], cwd=folder,
                           capture_output=True, text=True, timeout=TIMEOUT)
    if check.returncode != 0:
        faults.append("sha256sum -c SHA256SUMS failed: " + "; ".join((check.stdout + check.stderr).strip().splitlines()))
    else:
        NOTES.append(f"{os.path.basename(archive)}: sha256sum -c SHA256SUMS: " +
                     ", ".join(check.stdout.strip().splitlines()))
    with open(os.path.join(folder, "SHA256SUMS"), encoding="utf-8") as file:
        sums = dict(reversed(line.rstrip("\n").split("  ", 1)) for line in file if line.strip())
    if set(sums) != present - {"SHA256SUMS"}:
        faults.append(f"SHA256SUMS names {sorted(sums)}, the folder holds {sorted(present - {'SHA256SUMS'})}")

    # The unpacked modhost runs from the unpacked folder.
    if args.module:
        check_info(faults, args.emulator, os.path.join(folder, program), "kx_Tolvar.sem", folder,
                   sums.get("kx_Tolvar.sem", "(not in SHA256SUMS)"))
    else:
        result = run_modhost(args.emulator, os.path.join(folder, program), ["--version"], folder)
        if result.returncode != 0 or not result.stdout.startswith("modhost "):
            faults.append(f"{program} --version: status {result.returncode}, {result.stdout.strip()!r}")
        else:
            NOTES.append(f"{program} --version: {result.stdout.strip()}")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=["install", "archive"])
    parser.add_argument("--build")
    parser.add_argument("--cmake")
    parser.add_argument("--cpack")
    parser.add_argument("--archive")
    parser.add_argument("--file")
    parser.add_argument("--module", action="store_true", help="the archive holds kx_Tolvar.sem")
    parser.add_argument("--emulator", default="")
    args = parser.parse_args()
    if args.what == "install" and not (args.build and args.cmake):
        parser.error("install needs --build and --cmake")
    if args.what == "archive" and not args.file and not (args.build and args.cpack and args.archive):
        parser.error("archive needs --file, or --build, --cpack and --archive")

    work = tempfile.mkdtemp(prefix="kx_release_", dir=os.environ.get("TMPDIR") or "/tmp")
    try:
        faults = check_install(args, work) if args.what == "install" else check_archive(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for fault in faults:
        print(f"check_release {args.what}: {fault}")
    if not faults:
        for note in NOTES:
            print(f"check_release {args.what}: {note}")
        print(f"check_release {args.what}: all holds")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
