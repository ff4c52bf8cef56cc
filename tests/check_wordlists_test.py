#!/usr/bin/env python3
"""The word-list checker finds each kind of fault in a small fixture folder
and passes the same folder without it.

  check_wordlists_test.py <tools/check_wordlists.py>
"""
import contextlib
import importlib.util
import io
import os
import sys
import tempfile
import unittest

HEADER = "number\tword\treading\tnote\tpos\n"


def load_checker(path):
    spec = importlib.util.spec_from_file_location("check_wordlists", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


CHECKER = None

# A clean fixture: one or two entries per list.
CLEAN = {
    "en_cet4.tsv": "1\tapple\t/ˈæpl/\t苹果\t名词\n2\tcolor\t/ˈkʌlə/\t颜色\t名词\n",
    "en_cet6.tsv": "1\tdilemma\t/dɪˈlemə/\t困境\t名词\n",
    "en_advanced.tsv": "1\ttantamount\t/ˈtæntəmaʊnt/\t等同于…的\t形容词\n",
    "en_gre.tsv": "1\tsomnolent\t/ˈsɒmnələnt/\t昏昏欲睡的\t形容词\n",
    "en_bands.tsv": "word\tband\tbasis\napple\tcet4\t四级大纲\ndilemma\tcet6\t六级新增\n"
                    "tantamount\tadvanced\t考研/雅思\nsomnolent\tgre\tGRE/文学\n",
    "de_basic.tsv": "1\tkönnen\t/ˈkœnən/\t能够；会\t情态动词\n2\tder Bahnhof\t/deːɐ̯ ˈbaːnhoːf/\t火车站\t名词\n",
    "fr_basic.tsv": "1\tbonjour\t/bɔ̃ʒuʁ/\t你好；早上好\t寒暄语\n2\tbravo\t/bʁavo/\t好极了\t感叹词\n",
    "ko_basic.tsv": "1\t형\thyeong\t哥哥（男性用语）\t名词\n2\t무슨\tmuseun\t什么（样的）\t冠形词\n",
    "ja_n5.tsv": "1\t猫\tねこ\t猫\t7\n",
    "ja_n4.tsv": "1\t犬\tいぬ\t狗\t7\n",
}

# (what is wrong, file, its text replacing the clean one, extra files, a part of the expected message)
CASES = [
    ("number used twice", "en_cet6.tsv", "1\tdilemma\t/dɪˈlemə/\t困境\t名词\n1\tconsensus\t/kənˈsensəs/\t共识\t名词\n",
     {}, "number 1 already at"),
    ("number not positive", "en_cet6.tsv", "0\tdilemma\t/dɪˈlemə/\t困境\t名词\n", {}, "positive whole number"),
    ("number with a leading zero", "en_cet6.tsv", "01\tdilemma\t/dɪˈlemə/\t困境\t名词\n", {}, "positive whole number"),
    ("a given-up number used again", "en_cet6.tsv", "1\tdilemma\t/dɪˈlemə/\t困境\t名词\n",
     {"retired.tsv": "list\tnumber\tword\nen_cet6\t1\tpummel\n"}, "number 1 was given up"),
    ("a word in two English levels", "en_cet6.tsv", "1\tApple\t/ˈæpl/\t苹果\t名词\n", {},
     "a word belongs to one English level"),
    ("linking r", "en_cet6.tsv", "1\tdilemma\t/dɪˈlemə(r)/\t困境\t名词\n", {}, "no linking (r)"),
    ("secondary stress after the main one", "en_cet6.tsv", "1\tclassroom\t/ˈklɑːsˌruːm/\t教室\t名词\n", {},
     "secondary stress"),
    ("British -our", "en_cet6.tsv", "1\tcolour\t/ˈkʌlə/\t颜色\t名词\n", {}, "American (color)"),
    ("British -ise", "en_cet6.tsv", "1\trealise\t/ˈrɪəlaɪz/\t意识到\t动词\n", {}, "American (realize)"),
    ("British table word", "en_advanced.tsv", "1\tsceptical\t/ˈskeptɪkl/\t怀疑的\t形容词\n", {}, "American (skeptical)"),
    ("two omission marks", "en_advanced.tsv", "1\ttantamount\t/ˈtæntəmaʊnt/\t等同于……的\t形容词\n", {},
     "one '…'"),
    ("three dots", "fr_basic.tsv", "1\tbonjour\t/bɔ̃ʒuʁ/\t你好...\t寒暄语\n", {}, "one '…'"),
    ("greeting named an interjection", "fr_basic.tsv", "1\tbonjour\t/bɔ̃ʒuʁ/\t你好；早上好\t感叹词\n", {}, "寒暄语"),
    ("German modal verb as a verb", "de_basic.tsv", "1\tkönnen\t/ˈkœnən/\t能够；会\t动词\n", {}, "modal verb"),
    ("German non-modal as a modal", "de_basic.tsv", "1\tgehen\t/ˈɡeːən/\t去\t情态动词\n", {}, "no modal verb"),
    ("German secondary stress", "de_basic.tsv", "1\tder Bahnhof\t/deːɐ̯ ˈbaːnˌhoːf/\t火车站\t名词\n", {},
     "only the main stress"),
    ("Korean address read as addressed to", "ko_basic.tsv", "1\t형\thyeong\t哥哥（男性称呼）\t名词\n", {},
     "男性用语"),
    ("unknown part of speech", "ko_basic.tsv", "1\t무슨\tmuseun\t什么\t限定词\n", {}, "part of speech must be names"),
    ("a part of speech twice", "en_cet4.tsv", "1\tapple\t/ˈæpl/\t苹果\t名词/名词\n", {}, "part of speech must be names"),
    ("old four-column header", "ja_n5.tsv", None, {}, "header must be number / word"),
    ("a band-6 word in CET-4", "en_bands.tsv", "word\tband\tbasis\napple\tcet6\t六级新增\n", {},
     "apple is a cet6 word"),
    ("a GRE word in the advanced level", "en_advanced.tsv", "1\tsomnolent\t/ˈsɒmnələnt/\t昏昏欲睡的\t形容词\n",
     {"en_gre.tsv": "1\ttepid\t/ˈtepɪd/\t微温的\t形容词\n"}, "it belongs to en_gre, not en_advanced"),
    ("a band word in no level", "en_bands.tsv", "word\tband\tbasis\nabate\tadvanced\t考研/雅思\n", {},
     "abate (advanced, 考研/雅思) is in no English level"),
    ("an unknown band", "en_bands.tsv", "word\tband\tbasis\napple\tband5\t?\n", {}, "band must be one of"),
    ("a move from a number not given up", "moves.tsv",
     "list\tnumber\tword\tnew list\tnew number\nen_advanced\t7\tsomnolent\ten_gre\t1\n", {},
     "en_advanced 7 moved but not given up"),
    ("a move to another word's entry", "moves.tsv",
     "list\tnumber\tword\tnew list\tnew number\nen_advanced\t7\ttepid\ten_gre\t1\n",
     {"retired.tsv": "list\tnumber\tword\nen_advanced\t7\ttepid\n"}, "en_gre has no entry 1 tepid"),
    ("one place moved twice", "moves.tsv",
     "list\tnumber\tword\tnew list\tnew number\nen_advanced\t7\tsomnolent\ten_gre\t1\n"
     "en_advanced\t7\tsomnolent\ten_gre\t1\n",
     {"retired.tsv": "list\tnumber\tword\nen_advanced\t7\tsomnolent\n"}, "en_advanced 7 already moved"),
    ("a move to no list", "moves.tsv",
     "list\tnumber\tword\tnew list\tnew number\nen_advanced\t7\tsomnolent\ten_toefl\t1\n",
     {"retired.tsv": "list\tnumber\tword\nen_advanced\t7\tsomnolent\n"}, "not two list names"),
]


def run_checker(files):
    with tempfile.TemporaryDirectory() as folder:
        for name, text in files.items():
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write(text if text.startswith(("word\t", "list\t")) else HEADER + text)
        err = io.StringIO()
        with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(err):
            CHECKER.main(folder)
        # The fixture is far below every level's size; that is not what is tested.
        return [line for line in err.getvalue().splitlines() if "promises at least" not in line]


class CheckWordlistsTest(unittest.TestCase):
    def test_clean_fixture_passes(self):
        self.assertEqual(run_checker(dict(CLEAN)), [])

    def test_each_fault_is_reported(self):
        for what, name, text, extra, expected in CASES:
            with self.subTest(what):
                files = dict(CLEAN)
                files[name] = text if text is not None else "word\treading\tnote\tpos\n猫\tねこ\t猫\t7\n"
                files.update(extra)
                problems = run_checker(files)
                self.assertTrue(any(expected in p for p in problems), f"{what}: {problems}")

    def test_retired_numbers_free_others(self):
        files = dict(CLEAN)
        files["retired.tsv"] = "list\tnumber\tword\nen_cet6\t2\tpummel\nen_cet4\t3\tdilemma\n"
        self.assertEqual(run_checker(files), [])

    def test_a_move_to_the_same_word_passes(self):
        files = dict(CLEAN)
        files["retired.tsv"] = "list\tnumber\tword\nen_advanced\t7\tsomnolent\n"
        files["moves.tsv"] = "list\tnumber\tword\tnew list\tnew number\nen_advanced\t7\tsomnolent\ten_gre\t1\n"
        self.assertEqual(run_checker(files), [])

    def test_level_sizes(self):
        # A CET-6 list above what band 6 adds, and any level below its size.
        files = dict(CLEAN)
        files["en_cet6.tsv"] = "".join(f"{n}\tword{n}\t/wɜːd/\t词\t名词\n" for n in range(1, 2002))
        with tempfile.TemporaryDirectory() as folder:
            for name, text in files.items():
                with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                    f.write(HEADER + text)
            err = io.StringIO()
            with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(err):
                self.assertEqual(CHECKER.main(folder), 1)
        problems = err.getvalue()
        self.assertIn("en_cet6.tsv: 2001 entries, level 英语六级(CET-6) promises at most 2000", problems)
        self.assertIn("en_cet4.tsv: 2 entries, level 英语四级(CET-4) promises at least", problems)
        self.assertNotIn("en_cet6.tsv: 2001 entries, level 英语六级(CET-6) promises at least", problems)

    def test_level_names_choose_their_language_labels(self):
        for name, level, fault in [("en_advanced", "考研/雅思词汇", True), ("en_advanced", "英语考研/韩语", True),
                                   ("ja_n4", "日语N4(英语注释)", True), ("en_advanced", "英语考研/雅思词汇", False)]:
            with self.subTest(level):
                saved = CHECKER.LISTS[name]
                CHECKER.LISTS[name] = (level, *saved[1:])
                try:
                    errors = []
                    CHECKER.check_level_names(errors)
                finally:
                    CHECKER.LISTS[name] = saved
                self.assertEqual(any(level in e for e in errors), fault, errors)

    def test_american_words_with_british_looking_ends(self):
        for word in ("downpour", "fundraising", "otherwise", "exercise", "glamour", "imprecise", "four"):
            with self.subTest(word):
                self.assertIsNone(CHECKER.british_spelling(word))


if __name__ == "__main__":
    CHECKER = load_checker(sys.argv.pop(1))
    unittest.main()
