"""The command line of modhost's row tables (bad_inputs.py and
compare/compare_cases.py): `--list` names the rows, one a line, for CMake to
register; `--row NAME` runs one against the built modhost and module, with
the fixtures' folder and, on win32, the emulator modhost runs under.
"""
import argparse


def command(options, args):
    """modhost's command line with `args`, under the emulator if there is one."""
    return ([options.emulator] if options.emulator else []) + [options.modhost] + args


def main(rows, run_row, *more_options):
    """Lists `rows` or runs one with run_row(name, options); its status."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    for name in ("--row", "--modhost", "--module", "--fixtures") + more_options:
        parser.add_argument(name)
    parser.add_argument("--emulator", default="")
    options = parser.parse_args()
    if options.list:
        print("\n".join(rows))
        return 0
    return run_row(options.row, options)
