#!/usr/bin/env python3
"""Writes a program's manual page from its own --help, so the page lists exactly the options
and commands the program has, and from the page's hand-written sections (PAGE.sections: NAME, the
rest of DESCRIPTION, FILES, ENVIRONMENT, EXAMPLES, SEE ALSO, and [VALUES], the names of the
values of options whose help gives only a type).

  make_man_page.py PROGRAM PAGE-NAME SECTIONS-FILE VERSION DATE OUTPUT

Two help layouts are read: CLI11's (krvctl, krvreg, krvsim; each command's own --help gives
its positionals and options) and the runtime's (KRVMX10, setup, CEAppMgr.exe)."""

import os
import re
import subprocess
import sys
from dataclasses import dataclass, field

# CLI11 starts an item's description in this column, two further for each level of nesting.
CLI11_TEXT_COLUMN = 30


@dataclass
class Item:
    """An option or a positional argument."""
    names: str  # "--port", "-h,--help" or "FILE"
    value: str = ""  # the value's name, empty for a flag
    text: str = ""
    required: bool = False

    @property
    def positional(self):
        return not self.names.startswith("-")


@dataclass
class Command:
    path: list  # ["gpio", "mode"]
    summary: str = ""
    positionals: list = field(default_factory=list)
    options: list = field(default_factory=list)
    commands: list = field(default_factory=list)  # names of the nested commands
    footer: list = field(default_factory=list)  # paragraphs below the help


def run_help(program, path):
    done = subprocess.run([program, *path, "--help"], capture_output=True, text=True,
                          check=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
    return done.stdout.splitlines()


def paragraphs(lines):
    result, current = [], []
    for line in lines + [""]:
        if line.strip():
            current.append(line)
        elif current:
            result.append(current)
            current = []
    return result


# "INT:INT in [1 - 255]=5 Excludes: --device", "TEXT:{real,fast}=real", "FAULT ...",
# "TEXT REQUIRED", "SIGNAL=sine:freq=1000,..." after the names.
SPEC = re.compile(r"(?P<type>[A-Z][A-Z-]*(?![a-z]))?"
                  r"(?::(?P<check>[A-Z]+ in \[[^\]]*\]|\{[^}]*\}))?"
                  r"(?:=(?P<default>\S+))?(?P<rest>.*)")


def parse_cli11_item(left, text, values):
    """An item from the left column (names, CLI11's type, check and default, its notes) and
    its text; the check, default, repetition and exclusions are added to the text in words."""
    names, _, spec = left.partition(" ")
    match = SPEC.fullmatch(spec.strip())
    kind, check, default, rest = (match.group("type") or "", match.group("check"),
                                  match.group("default"), match.group("rest"))
    item = Item(names=names, required="REQUIRED" in rest)
    if kind and not item.positional:
        item.value = values.get(names.split(",")[-1]) or value_name(kind, text)
    notes = []
    if check and check.startswith(("INT", "FLOAT")):
        low, high = re.search(r"\[(.*) - (.*)\]", check).groups()
        notes.append(f"From {low} to {high}.")
    if default and "default" not in text.lower():
        notes.append(f"Default: {default}.")
    if " ..." in f" {rest}" and "more than once" not in text:
        notes.append("Any number of them." if item.positional else "May be given more than once.")
    for word, how in (("Excludes:", "Not with"), ("Needs:", "Only with")):
        if word in rest:
            other = rest.split(word)[1].split()[0]
            if not text.lower().startswith(f"with {other}"):
                notes.append(f"{how} {other}.")
    item.text = " ".join([sentence(text)] + notes)
    return item


def value_name(kind, text):
    # A placeholder the text itself uses ("write the samples to FILE") names the value best.
    for word in re.findall(r"\b[A-Z]{3,}\b", text):
        if word in ("FILE", "TTY", "DIR", "PORT"):
            return word
    return {"TEXT": "WORD", "INT": "N", "UINT": "N", "FLOAT": "X"}.get(kind, kind)


def sentence(text):
    text = text.strip()
    return text if not text or text.endswith((".", "!", "?")) else text + "."


def parse_cli11(lines, path, values):
    """One CLI11 --help: summary, Usage, then Positionals/Options/Subcommands, footer."""
    command = Command(path=path)
    usage = next(i for i, line in enumerate(lines) if line.startswith("Usage: "))
    command.summary = " ".join(line.strip() for line in lines[:usage])
    section, footer_from = None, None
    for i in range(usage + 1, len(lines)):
        line = lines[i]
        indent = len(line) - len(line.lstrip())
        if not line.strip():
            continue
        below = lines[i + 1] if i + 1 < len(lines) else ""
        if line in ("Positionals:", "Subcommands:", "Options:") or (
                indent == 0 and line.endswith(":") and below.startswith("  ")):
            # "Positionals:", "Subcommands:", and "Options:" or an option group's name.
            section = line[:-1] if line in ("Positionals:", "Subcommands:") else "Options"
            continue
        if indent == 0:
            if section == "Subcommands" and re.fullmatch(r"[a-z][a-z-]*", line):
                command.commands.append(line)
                continue
            footer_from = i
            break
        if section == "Subcommands":
            if indent == 2 and re.match(r"  [a-z][a-z-]* {2,}", line):
                command.commands.append(line.split()[0])
            continue  # the nested commands' own --help gives the rest
        if indent != 2 or section not in ("Options", "Positionals"):
            continue
        left, text = line[:CLI11_TEXT_COLUMN].strip(), line[CLI11_TEXT_COLUMN:].strip()
        if below.startswith(" " * CLI11_TEXT_COLUMN) and below.strip():
            left, text = line.strip(), below.strip()  # a long item: its text on the next line
        item = parse_cli11_item(left, text, values)
        (command.positionals if section == "Positionals" else command.options).append(item)
    if footer_from is not None:
        command.footer = paragraphs(lines[footer_from:])
    return command


def parse_runtime(lines, values):
    """The runtime's --help: Usage, summary, Options: with wrapped texts, then details."""
    command = Command(path=[])
    options_at = lines.index("Options:")
    usage = lines[0]
    command.summary = " ".join(line.strip() for line in lines[1:options_at] if line.strip())
    end = options_at + 1
    for line in lines[options_at + 1:]:
        if not line.strip():
            break
        end += 1
        if line.startswith("  -"):
            left, _, text = line.strip().partition("  ")
            names, _, value = left.partition(" ")
            command.options.append(Item(names=names, value=values.get(names, value),
                                        text=text.strip()))
        else:
            command.options[-1].text += " " + line.strip()
    for item in command.options:
        item.text = sentence(item.text)
    # "Usage: CEAppMgr.exe [OPTION]... INI-FILE": the arguments after the options.
    for word in usage.split()[3:]:
        command.positionals.append(Item(names=word.strip("[]."),
                                        required=not word.startswith("[")))
    command.footer = paragraphs(lines[end:])
    return command


def escape(text):
    text = text.replace("\\", "\\e")
    # Options and other words that start with a hyphen take the minus sign.
    text = re.sub(r"(?<![\w-])(--?)(?=[\w\[])", lambda m: m.group(1).replace("-", "\\-"), text)
    return text


def roff_line(text):
    text = escape(text)
    return "\\&" + text if text.startswith((".", "'")) else text


def item_tag(item):
    if item.positional:
        return f"\\fI{escape(item.names)}\\fR"
    names = ", ".join(f"\\fB{escape(name)}\\fR" for name in item.names.split(","))
    return names + (f" \\fI{escape(item.value)}\\fR" if item.value else "")


def synopsis_words(command):
    words = []
    for item in command.options:
        if item.names in ("-h,--help", "--help", "--version"):
            continue
        words.append(f"[\\fB{escape(item.names.split(',')[-1])}\\fR" +
                     (f" \\fI{escape(item.value)}\\fR]" if item.value else "]"))
    if len(words) > 3:
        words = ["[\\fIOPTION\\fR]...\\&"]
    for item in command.positionals:
        name = f"\\fI{escape(item.names)}\\fR"
        words.append(name if item.required else f"[{name}]")
    return words


def items_section(items):
    out = []
    for item in items:
        if item.text:  # CEAppMgr.exe's INI-FILE is explained by the description
            out += [".TP", item_tag(item), roff_line(item.text)]
    return out


def read_sections(path):
    """The hand-written sections: [NAME], [>DESCRIPTION] (added to the generated one),
    [=ENVIRONMENT], [FILES], [EXAMPLES], [SEE ALSO], [VALUES] ("--option NAME" lines)."""
    sections, name = {}, None
    for line in open(path, encoding="utf-8").read().splitlines():
        match = re.fullmatch(r"\[[>=<]?([A-Z ]+)\]", line)
        if match:
            name = match.group(1)
            sections[name] = []
        elif name:
            sections[name].append(line)
    return sections


def exit_status_paragraph(footer):
    for paragraph in footer:
        text = " ".join(line.strip() for line in paragraph)
        if text.startswith("Exit status: "):
            return text[len("Exit status: "):]
    return None


def main():
    program, page, sections_file, version, date, output = sys.argv[1:7]
    sections = read_sections(sections_file)
    values = dict(line.split(None, 1) for line in sections.pop("VALUES", []) if line.strip())
    top_lines = run_help(program, [])
    cli11 = not top_lines[0].startswith("Usage: ")
    top = parse_cli11(top_lines, [], values) if cli11 else parse_runtime(top_lines, values)
    commands = []

    def collect(path):
        command = parse_cli11(run_help(program, path), path, values)
        commands.append(command)
        for name in command.commands:
            collect(path + [name])

    for name in top.commands if cli11 else []:
        collect([name])

    out = [f'.TH {escape(page)} 1 "{date}" "KRV adapter system {version}" "User Commands"',
           ".SH NAME", *sections.pop("NAME"), ".SH SYNOPSIS"]
    leaves = [c for c in commands if not c.commands]
    if not leaves:
        out += [".B " + escape(page), *synopsis_words(top)]
    for command in leaves:
        out += [".B " + escape(page), "[\\fIOPTION\\fR]...\\&",
                "\\fB" + escape(" ".join(command.path)) + "\\fR", *synopsis_words(command), ".br"]
    if leaves:
        out.pop()
    out += [".SH DESCRIPTION", roff_line(top.summary)]
    description = sections.pop("DESCRIPTION", [])
    if description:
        out += [".PP", *description]
    exit_status = exit_status_paragraph(top.footer)
    for paragraph in top.footer:
        if " ".join(line.strip() for line in paragraph).startswith("Exit status: "):
            continue
        if paragraph[0] == "Environment:" and "ENVIRONMENT" in sections:
            continue  # the hand-written section says it at more length
        if any(line.startswith(" ") for line in paragraph[1:]):
            out += [".PP", ".nf", *(roff_line(line) for line in paragraph), ".fi"]
        else:
            out += [".PP", roff_line(" ".join(line.strip() for line in paragraph))]
    out += [".SH OPTIONS", *items_section(top.positionals + top.options)]
    if commands:
        out.append(".SH COMMANDS")
        for command in commands:
            if command.commands:
                out += [".SS " + escape(" ".join(command.path)),
                        roff_line(sentence(command.summary)), ".PP",
                        roff_line("Its commands: " + ", ".join(command.commands) + ".")]
                continue
            heading = " ".join([escape(" ".join(command.path))] +
                               [re.sub(r"\\f[BIR]", "", word) for word in synopsis_words(command)])
            out += [f'.SS "{heading}"', roff_line(sentence(command.summary))]
            own = [item for item in command.options if item.names != "-h,--help"]
            out += items_section(command.positionals + own)
    if exit_status:
        out += [".SH EXIT STATUS", roff_line(exit_status)]
    for name in ("ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"):
        if name in sections:
            out += [f".SH {name}", *sections.pop(name)]
    for name, lines in sections.items():
        out += [f".SH {name}", *lines]
    with open(output, "w", encoding="utf-8") as page_file:
        page_file.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
