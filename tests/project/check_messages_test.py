#!/usr/bin/env python3
"""The message check on small made-up sources: what it lets through, what it flags."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import check_messages  # noqa: E402

HELPERS = r'''
inline constexpr const char* kUnexpectedToken = "Unexpected token '%s' found at line %d, column %d";
void Command::RaiseAtToken(std::int32_t code, const char* message) const {
  throw EQBXException::CreateFmt(code, message, {Token.text, Token.line, Token.column});
}
bool Command::ExpectNextToken(const TQBXTokenSet& allowed, std::int32_t code,
                              const char* message) {
  if (!allowed.Empty() && !allowed.Contains(Token.type)) RaiseAtToken(code, message);
  return true;
}
'''


class CheckMessagesTest(unittest.TestCase):
    def faults(self, source):
        with tempfile.TemporaryDirectory() as root:
            paths = []
            for name, text in (("helpers.h", HELPERS), ("statement.cpp", source)):
                paths.append(os.path.join(root, name))
                with open(paths[-1], "w", encoding="utf-8") as f:
                    f.write(text)
            faults, _, _ = check_messages.check(paths)
            return [fault.split(": ", 1)[1] for fault in faults]

    def test_each_way_a_format_reaches_a_raise(self):
        cases = [
            # (source, faults expected)
            ('throw EQBXException::CreateFmt(1, "Field \'%s\' not found", {name});', 0),
            ('throw EQBXException::CreateFmt(1, "Field \'%s\' not found", {name, n});', 1),
            ('throw EQBXException::CreateFmt(1, "Field #%d of %s", {n});', 1),
            ('throw EQBXException::CreateFmt(1, "Field #%d", {});', 1),
            ('throw EQBXException::CreateFmt(1, "100%% of %s", {name});', 0),
            ('throw EQBXException::CreateFmt(1, "%*d rows", {width, n});', 0),
            ('throw EQBXException::CreateFmt(1, "%0:s and %0:s", {name});', 0),
            ('throw EQBXException::CreateFmt(1, "%1:s", {a, b});', 1),
            # Adjacent literals, a comment between the arguments, a "?:".
            ('throw EQBXException::CreateFmt(1, "Field \'%s\' "\n "in \'%s\'", // why\n {f, t});', 0),
            ('throw EQBXException::CreateFmt(1, up ? "lock \'%s\'" : "unlock \'%s\' \'%s\'", {m});', 1),
            # A shared constant and the helpers that pass their format on.
            ('throw EQBXException::CreateFmt(1, kUnexpectedToken, {t.text, t.line, t.column});', 0),
            ('throw EQBXException::CreateFmt(1, sql::kUnexpectedToken, {t.text});', 1),
            ('RaiseAtToken(30299, "default value for column \'%s\' declared twice");', 1),
            ('RaiseAtToken(30297, kUnexpectedToken);', 0),
            ('ExpectNextToken(kNames, 10406, "Name expected at line %d, column %d");', 1),
            # An empty set never formats the message; -1 checks nothing.
            ('ExpectNextToken(kAnyToken, 30161, "Unexpected end at line %d, column %d");', 0),
            ('ExpectNextToken(kNames, -1, nullptr);', 0),
            # A format built at run time cannot be read: not a fault.
            ('throw EQBXException::CreateFmt(1, std::string("x") + verb + " %s", {a, b});', 0),
        ]
        for source, expected in cases:
            with self.subTest(source=source):
                self.assertEqual(len(self.faults("void F() {\n" + source + "\n}\n")), expected)

    def test_the_fault_names_the_format_and_both_counts(self):
        faults = self.faults('void F() {\n  RaiseAtToken(7, "column \'%s\' twice");\n}\n')
        self.assertEqual(faults, ['"column \'%s\' twice" has 1 slots, RaiseAtToken gives 3'])


if __name__ == "__main__":
    unittest.main()
