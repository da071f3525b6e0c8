#!/usr/bin/env python3
"""Checks that every engine error raised with a format gets as many arguments
as the format has slots.

A slot the raise does not fill (or an argument no slot takes) leaves the
message unformatted, followed by " Arguments are invalid!", so the user sees
"'%s'" where the name of what went wrong belonged. The check reads the C++
sources:

- `EQBXException::CreateFmt(code, format, {a, b, ...})`: the format is a
  string literal, a constant or a local variable initialised from literals
  (each alternative of a "?:" is checked);
- calls of the helpers that hand such a format to CreateFmt with a fixed
  argument list (`RaiseAtToken(code, format)` fills text, line and column):
  a helper is found where a parameter of a function is passed on as the
  format, and each call giving that parameter a known format is checked.

A format given by an expression the script cannot read (a function result, a
parameter passed through two helpers) is not checked; the count of those is
printed.

Usage: check_messages.py ROOT [FOLDER...]   (folders default to "engine")
Exit status 1 when a raise does not fit its format.
"""

import os
import re
import sys

STRING = r'"(?:[^"\\\n]|\\.)*"'
IDENT = r"[A-Za-z_]\w*"
# const char* kName = "..." "..."; constexpr std::string_view kName = "...";
# const char kName[] = "...";
CONSTANT = re.compile(
    r"(?:constexpr|const)\s+(?:const\s+)?(?:char\s*\*\s*(?:const\s+)?|char\s+(?=\w+\s*\[)|"
    r"std::string_view\s+|std::string\s+)"
    r"(" + IDENT + r")\s*(?:\[\s*\])?\s*=\s*((?:[^;\"']|" + STRING + r")*?);",
    re.S,
)
# A format slot as the engine's formatter reads one; "%%" is a percent sign.
SLOT = re.compile(r"%(%|(\d+:)?-?(\*|\d+)?(\.(\*|\d+)?)?([A-Za-z]))")
FUNCTION_HEAD = re.compile(r"(?<![\w.>])(?!(?:if|for|while|switch|catch)\b)(" + IDENT + r")\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)\s*(?:const\s*)?"
                           r"(?:override\s*)?(?:noexcept\s*)?(?::[^{;]*)?\{")


def unescape(literal_body):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), literal_body)


def literals_of(expression):
    """Every format an expression of string literals can give: one per
    alternative of "?:", adjacent literals joined. None when it holds
    anything but literals, "?:", a condition and parentheses."""
    parts = split_top_level(expression, "?")
    if len(parts) == 2:
        alternatives = split_top_level(parts[1], ":")
        if len(alternatives) != 2:
            return None
        first, second = literals_of(alternatives[0]), literals_of(alternatives[1])
        if first is None or second is None:
            return None
        return first + second
    text = expression.strip()
    while text.startswith("(") and text.endswith(")"):
        text = text[1:-1].strip()
    pieces = re.findall(STRING, text)
    if not pieces or re.sub(STRING, "", text).strip():
        return None
    return ["".join(unescape(p[1:-1]) for p in pieces)]


def arguments_taken(format_text):
    """The argument positions the format reads, as the engine's formatter
    walks it: each slot takes the next one, "n:" moves to n first, a "*"
    width or precision takes one of its own."""
    taken, next_index = set(), 0
    for match in SLOT.finditer(format_text):
        if match.group(1) == "%":
            continue
        if match.group(2):
            next_index = int(match.group(2)[:-1])
        for star in (match.group(3) == "*", match.group(5) == "*", True):
            if star:
                taken.add(next_index)
                next_index += 1
    return taken


def fits(format_text, given):
    """Whether a raise with given arguments fills the format: every slot has
    one and every argument is read."""
    return arguments_taken(format_text) == set(range(given))


def slot_count(format_text):
    """Number of argument positions the format reads."""
    return len(arguments_taken(format_text))


COMMENT_OR_STRING = re.compile(STRING + r"|'(?:[^'\\\n]|\\.)*'|//[^\n]*|/\*.*?\*/", re.S)


def strip_comments(text):
    """The text with comments blanked (line breaks kept), strings untouched."""
    def blank(match):
        piece = match.group(0)
        return re.sub(r"[^\n]", " ", piece) if piece.startswith("/") else piece
    return COMMENT_OR_STRING.sub(blank, text)


def string_end(text, i):
    """Index just past the string or character literal that opens at i."""
    j = i + 1
    while j < len(text) and text[j] != text[i]:
        j += 2 if text[j] == "\\" else 1
    return j + 1


def closing(text, start):
    """Index of the bracket closing the one at start (strings skipped); -1 when none."""
    pairs = {"(": ")", "{": "}", "[": "]"}
    stack = []
    i = start
    while i < len(text):
        c = text[i]
        if c == '"' or c == "'":
            i = string_end(text, i)
            continue
        if c in pairs:
            stack.append(pairs[c])
        elif c in ")}]":
            if not stack or stack.pop() != c:
                return -1
            if not stack:
                return i
        i += 1
    return -1


def split_top_level(text, separator):
    """text cut at separator where no bracket or string is open."""
    parts, depth, current, i = [], 0, [], 0
    while i < len(text):
        c = text[i]
        if c == '"' or c == "'":
            end = string_end(text, i)
            current.append(text[i:end])
            i = end
            continue
        if c in "({[":
            depth += 1
        elif c in ")}]":
            depth -= 1
        elif c == separator and depth == 0:
            # "::" is a scope, not the ":" of "?:".
            if separator == ":" and (text[i + 1:i + 2] == ":" or text[i - 1:i] == ":"):
                current.append(c)
                i += 1
                continue
            parts.append("".join(current))
            current = []
            i += 1
            continue
        current.append(c)
        i += 1
    parts.append("".join(current))
    return parts


def calls(text, name):
    """(position, [argument texts]) of each call of name."""
    if name not in text:
        return
    for match in re.finditer(r"(?<![\w.])" + re.escape(name) + r"\s*\(", text):
        open_at = match.end() - 1
        close_at = closing(text, open_at)
        if close_at < 0:
            continue
        inner = text[open_at + 1:close_at]
        arguments = [a.strip() for a in split_top_level(inner, ",")] if inner.strip() else []
        yield match.start(), arguments


def braced_count(argument):
    """Number of items of a "{a, b}" list; None when the argument is no such list."""
    argument = argument.strip()
    if not (argument.startswith("{") and closing(argument, 0) == len(argument) - 1):
        return None
    inner = argument[1:-1]
    return len([a for a in split_top_level(inner, ",") if a.strip()]) if inner.strip() else 0


class Sources:
    def __init__(self, files):
        self.texts = {}
        for path in files:
            with open(path, encoding="utf-8", errors="replace") as f:
                self.texts[path] = strip_comments(f.read())
        # name -> {path: [formats]}
        self.constants = {}
        for path, text in self.texts.items():
            for match in CONSTANT.finditer(text):
                formats = literals_of(match.group(2))
                if formats is not None:
                    self.constants.setdefault(match.group(1), {})[path] = formats

    def formats_of(self, path, expression):
        """The formats an argument can be: literals, or a constant of this file,
        or the one constant of that name elsewhere. None when unknown."""
        formats = literals_of(expression)
        if formats is not None:
            return formats
        name = expression.strip().split("::")[-1]
        if not re.fullmatch(IDENT, name) or name not in self.constants:
            return None
        by_file = self.constants[name]
        if path in by_file:
            return by_file[path]
        # Another file's name is a shared constant ("kTokenExpected") only;
        # a local "format" there says nothing about this one.
        if not re.fullmatch(r"k[A-Z]\w*", name):
            return None
        values = {tuple(v) for v in by_file.values()}
        return list(values.pop()) if len(values) == 1 else None


def never_formats(helper, arguments):
    """Whether a helper call cannot reach its format: ExpectNextToken checks
    the token against its set only when the set is not empty (kAnyToken) and
    the code is not -1; past the end it raises its own message."""
    return helper == "ExpectNextToken" and (arguments[0] == "kAnyToken" or arguments[1] == "-1")


_FUNCTIONS = {}  # text id -> [(head match, body end)] of its function heads


def enclosing_parameters(text, position):
    """(function name, [parameter names]) of the function whose body holds position."""
    if id(text) not in _FUNCTIONS:
        _FUNCTIONS[id(text)] = [(m, closing(text, m.end() - 1)) for m in FUNCTION_HEAD.finditer(text)]
    best = None
    for match, body_end in _FUNCTIONS[id(text)]:
        if match.end() <= position < body_end:
            best = match
    if best is None:
        return None, []
    names = []
    for parameter in split_top_level(best.group(2), ","):
        parameter = parameter.split("=")[0].strip()
        found = re.findall(IDENT, parameter)
        names.append(found[-1] if found else "")
    return best.group(1), names


def check(files):
    """(faults, checked, unchecked): each fault a "path:line: ..." text."""
    sources = Sources(files)
    faults, unchecked, checked = [], 0, 0
    helpers = {}  # helper name -> (index of its format parameter, arguments it passes)

    def line_of(path, position):
        return sources.texts[path].count("\n", 0, position) + 1

    for path, text in sources.texts.items():
        for position, arguments in calls(text, "CreateFmt"):
            if len(arguments) < 3:
                continue
            given = braced_count(arguments[2])
            if given is None:
                unchecked += 1
                continue
            format_name = arguments[1].strip()
            if re.fullmatch(IDENT, format_name):
                function, parameters = enclosing_parameters(text, position)
                if format_name in parameters:
                    helpers[function] = (parameters.index(format_name), given)
                    continue
            formats = sources.formats_of(path, format_name)
            if formats is None:
                unchecked += 1
                continue
            checked += 1
            for format_text in formats:
                if not fits(format_text, given):
                    faults.append(f"{path}:{line_of(path, position)}: \"{format_text}\" has "
                                  f"{slot_count(format_text)} slots, the raise gives {given}")

    # A function that passes its own parameter on as a helper's format is a
    # helper too (ExpectNextToken hands its message to RaiseAtToken).
    grown = True
    while grown:
        grown = False
        for path, text in sources.texts.items():
            for helper, (index, given) in list(helpers.items()):
                for position, arguments in calls(text, helper):
                    if len(arguments) <= index or not re.fullmatch(IDENT, arguments[index]):
                        continue
                    function, parameters = enclosing_parameters(text, position)
                    if arguments[index] in parameters and function not in helpers:
                        helpers[function] = (parameters.index(arguments[index]), given)
                        grown = True

    for path, text in sources.texts.items():
        for helper, (index, given) in helpers.items():
            for position, arguments in calls(text, helper):
                if len(arguments) <= index or never_formats(helper, arguments):
                    continue
                formats = sources.formats_of(path, arguments[index])
                if formats is None:
                    # A declaration, the helper's own parameter passed on, or
                    # no format at all ("nullptr" with code -1).
                    continue
                checked += 1
                for format_text in formats:
                    if not fits(format_text, given):
                        faults.append(f"{path}:{line_of(path, position)}: \"{format_text}\" has "
                                      f"{slot_count(format_text)} slots, {helper} gives {given}")
    return faults, checked, unchecked


def source_files(root, folders):
    for folder in folders:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(directory, name)


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    folders = argv[2:] or ["engine"]
    faults, checked, unchecked = check(sorted(source_files(argv[1], folders)))
    for fault in faults:
        print(fault)
    print(f"{checked} raises checked, {len(faults)} do not fit their format; "
          f"{unchecked} not readable here")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
