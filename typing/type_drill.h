// The typing drill: the entries of the current batch shown one at a time in
// the typing window's word line, the typed answers judged, mastered entries
// marked in the level's progress. Plain logic over the batch and a small view
// interface; the Qt window (typing/qt) is one view, the tests use a fake.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/text.h"
#include "words/word_entry.h"

namespace velmarind {

class ReviewSchedule;
class WordSpeech;
struct Batch;
struct WordData;

// The drill's state, shared by the drill and its window. The main dialog
// holds the program's and passes it to the typing window, which hands it on
// to its drill.
struct TypingState {
  // Entries shown in the word line since the typing window opened.
  int32_t g_nTypeShown = 0;
  // The typing window is in its full layout (set each time it opens, changed
  // by maximise and restore). The explanation text and the mark drawing read it.
  bool g_bTypeFullLayout = true;
};

// Controls of the typing window the drill writes to, by number.
inline constexpr int kIdTypeInput = 1018;
inline constexpr int kIdTypeMastered = 1020;  // mastered counter
inline constexpr int kIdTypeShown = 1021;     // shown counter
inline constexpr int kIdTypeExplain = 1022;   // explanation label
inline constexpr int kIdTypeWord = 1023;      // word line
inline constexpr int kIdTypeHint = 1024;

// Marks: 0 none, 1 right (timer 1), 2 wrong (timer 2).
inline constexpr int kMarkNone = 0;
inline constexpr int kMarkRight = 1;
inline constexpr int kMarkWrong = 2;

inline constexpr char16_t kTypeShownFormat[] = u"显示:%d / %d";
inline constexpr char16_t kTypeKnownFormat[] = u"掌握:%d / %d";
inline constexpr char16_t kTypeMasteredFormat[] = u"掌握%d / %d";

// What the drill needs from its window.
class ITypeView {
 public:
  virtual ~ITypeView() = default;
  virtual Text WordText() const = 0;   // word line 1023 as it holds it
  virtual void SetWordText(TextView text) = 0;
  virtual Text InputText() const = 0;  // input line 1018 as it holds it
  virtual void SetInputText(TextView text) = 0;
  // Labels 1020, 1021 and 1022; the window repaints the area under the label.
  virtual void SetLabelText(int id, TextView text) = 0;
  // Puts up mark 1 or 2 (m_nMark) and (re)starts its 10-second timer.
  virtual void ShowMark(int mark) = 0;
  virtual void RepaintWordArea() = 0;
  virtual void RepaintMarkArea() = 0;
};

class TypeDrill {
 public:
  // words, batch: the word data and the batch the drill draws from and
  // marks; state: the counter and the layout. All three outlive the drill.
  // maxWord: the batch size a new batch is built with. programFolder: where
  // the progress files are saved (empty: relative to the current directory).
  TypeDrill(ITypeView& view, WordData& words, Batch& batch, TypingState& state, uint32_t maxWord,
            std::filesystem::path programFolder)
      : m_view(view),
        m_words(words),
        m_batch(batch),
        m_state(state),
        m_nMaxWord(maxWord),
        m_programFolder(std::move(programFolder)) {}

  // The drill's steps when the window opens: g_nTypeShown = 0, the next
  // entry drawn, the word line filled.
  void Open();
  // Enter in the input line: judges the input against the word line.
  void OnCheckInput();
  // The explanation of g_curEntry into label 1022 (nothing when its word is
  // empty).
  void ShowExplanation();

  // A judged answer has its entry spoken through speech (none: silent).
  void SetSpeech(WordSpeech* speech) { m_speech = speech; }
  // Reviews: a new batch takes the due entries first, a mastering is logged
  // and the first judged answer to a review grades it (right: Good, wrong:
  // Again). None: no reviews.
  void SetReviews(ReviewSchedule* reviews) { m_reviews = reviews; }

  // Recall ("默写"): the word line shows the entry's meaning (RecallPrompt)
  // instead of its word, and the typed text is judged against the entry's
  // word; a wrong answer shows the explanation, word first. Changing it
  // shows the entry on screen the new way.
  void SetRecall(bool on);
  bool Recall() const { return m_bRecall; }

  // Whether the word line holds a drawn entry (false once the level has
  // nothing left to practise).
  bool HasEntry() const { return m_bHasEntry; }

 private:
  // Draws the next entry (a new batch first when the pass is empty). False
  // when nothing is left: g_curEntry's word is emptied then.
  bool DrawNext();
  // After a right answer: the word and input lines emptied; false when the
  // drill ran out (no new batch could be built).
  bool RefillAfterAnswer();
  // A right answer (known or mastered): the next entry, the shown counter
  // and the right mark.
  void NextAfterRightAnswer();
  // g_curEntry into the word line: its word, or in recall its prompt.
  void ShowCurrent();
  // What the input is judged against: the word line, or in recall the word
  // of the entry on screen.
  Text ExpectedWord() const;
  // A wrong answer: the wrong mark (in recall with the explanation).
  void OnWrongAnswer();

  ITypeView& m_view;
  WordData& m_words;
  Batch& m_batch;
  TypingState& m_state;
  uint32_t m_nMaxWord;
  std::filesystem::path m_programFolder;
  bool m_bHasEntry = false;
  bool m_bRecall = false;
  // A judged answer to a review on screen: graded once in its showing.
  void GradeReview(bool right);

  WordSpeech* m_speech = nullptr;
  ReviewSchedule* m_reviews = nullptr;
  int32_t m_gradedShown = 0;  // the review graded in its current showing (0: none)
};

// The explanation text of an entry: word, reading (when not empty and not
// the word), note and part of speech on lines of their own; joined with
// spaces in the compact layout. Empty for an entry without a word.
Text ExplanationText(const WordEntry& entry, bool fullLayout);

// What the word line shows in recall: the note, the reading (when not empty
// and not the word, which it would give away) and the part of speech, those
// the entry has, separated by two spaces. The word itself when the entry
// has none of them (nothing else to recall it from); empty for an entry
// without a word.
Text RecallPrompt(const WordEntry& entry);

// The steps after the typing window closed: the selected level's progress
// file is saved; returns the level's mastered count for the status line.
int FinishTypingDrill(WordData& words, const std::filesystem::path& programFolder);

}  // namespace velmarind
