#!/usr/bin/env python3
"""The move tool takes every entry of a word to another English list with
the next free number, gives the old number up and records the move, so that
the checker passes the folder after it.

  move_entries_test.py <tools/move_entries.py> <tools/check_wordlists.py>
"""
import contextlib
import importlib.util
import io
import os
import sys
import tempfile
import unittest

HEADER = "number\tword\treading\tnote\tpos\n"


def load(path, name):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


TOOL = CHECKER = None

FILES = {
    "en_cet4.tsv": HEADER + "1\tapple\t/ˈæpl/\t苹果\t名词\n",
    "en_cet6.tsv": HEADER + "1\tadvocate\t/ˈædvəkeɪt/\t提倡\t动词\n2\tadvocate\t/ˈædvəkət/\t提倡者\t名词\n"
                            "3\tdilemma\t/dɪˈlemə/\t困境\t名词\n",
    "en_advanced.tsv": HEADER + "1\ttantamount\t/ˈtæntəmaʊnt/\t等同于…的\t形容词\n",
    "en_gre.tsv": HEADER + "1\tsomnolent\t/ˈsɒmnələnt/\t昏昏欲睡的\t形容词\n",
    # en_cet4 once gave up 4: the next number there is 5.
    "retired.tsv": "list\tnumber\tword\nen_cet4\t4\tbanana\n",
}


def read(folder, name):
    with open(os.path.join(folder, name), encoding="utf-8") as f:
        return f.read()


class MoveEntriesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.folder = self.dir.name
        for name, text in FILES.items():
            with open(os.path.join(self.folder, name), "w", encoding="utf-8") as f:
                f.write(text)

    def tearDown(self):
        self.dir.cleanup()

    def move(self, target, *words):
        with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
            return TOOL.move(self.folder, target, list(words))

    def test_every_entry_of_a_word_moves_with_its_content_and_a_new_number(self):
        self.assertEqual(self.move("en_cet4", "Advocate"), 0)
        self.assertEqual(read(self.folder, "en_cet4.tsv"),
                         HEADER + "1\tapple\t/ˈæpl/\t苹果\t名词\n5\tadvocate\t/ˈædvəkeɪt/\t提倡\t动词\n"
                                  "6\tadvocate\t/ˈædvəkət/\t提倡者\t名词\n")
        self.assertEqual(read(self.folder, "en_cet6.tsv"), HEADER + "3\tdilemma\t/dɪˈlemə/\t困境\t名词\n")
        self.assertEqual(read(self.folder, "retired.tsv"),
                         "list\tnumber\tword\nen_cet4\t4\tbanana\nen_cet6\t1\tadvocate\nen_cet6\t2\tadvocate\n")
        self.assertEqual(read(self.folder, "moves.tsv"),
                         "list\tnumber\tword\tnew list\tnew number\n"
                         "en_cet6\t1\tadvocate\ten_cet4\t5\nen_cet6\t2\tadvocate\ten_cet4\t6\n")
        # A second move appends; the folder is one the checker passes.
        self.assertEqual(self.move("en_gre", "tantamount"), 0)
        self.assertTrue(read(self.folder, "moves.tsv").endswith("en_advanced\t1\ttantamount\ten_gre\t2\n"))
        err = io.StringIO()
        with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(err):
            CHECKER.main(self.folder)
        # Only the English lists are in the fixture: the others are missing and every list is small.
        problems = [p for p in err.getvalue().splitlines() if "promises at least" not in p and "missing (level" not in p]
        self.assertEqual(problems, [])

    def test_an_unknown_word_writes_nothing(self):
        self.assertEqual(self.move("en_cet4", "dilemma", "nosuchword"), 1)
        self.assertEqual(read(self.folder, "en_cet6.tsv"), FILES["en_cet6.tsv"])
        self.assertFalse(os.path.exists(os.path.join(self.folder, "moves.tsv")))

    def test_a_word_already_in_the_target_stays(self):
        self.assertEqual(self.move("en_gre", "somnolent"), 0)
        self.assertEqual(read(self.folder, "en_gre.tsv"), FILES["en_gre.tsv"])
        self.assertEqual(read(self.folder, "moves.tsv"), "list\tnumber\tword\tnew list\tnew number\n")


if __name__ == "__main__":
    TOOL = load(sys.argv.pop(1), "move_entries")
    CHECKER = load(sys.argv.pop(1), "check_wordlists")
    unittest.main()
