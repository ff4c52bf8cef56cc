// Anki's packages (.apkg, and .colpkg, a whole collection) as word lists:
// the zip read with libzip, the collection inside read with SQLite: the
// older collection.anki2 and collection.anki21, and the current
// collection.anki21b (SQLite compressed with zstd, decompressed to a
// temporary file first). The note types, their fields and the decks come
// from the collection's own tables: the JSON of col.models and col.decks in
// the older schema, the notetypes, fields and decks tables in the newer.
// Media files are never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "import/table_reader.h"

namespace velmarind::import {

// Bounds: a collection larger than this (as stored or once decompressed)
// is refused, and so is a package with more notes.
constexpr uint64_t kMaxCollectionBytes = 512ull << 20;
constexpr size_t kMaxDeckNotes = 2'000'000;

struct AnkiNoteType {
  int64_t id = 0;
  std::string name;
  std::vector<std::string> fields;  // in their order
  // Which field (1-based, 0 for none) gives the word, reading, meaning
  // (note) and part of speech; number is unused.
  ColumnMap map;
};

struct AnkiDeck {
  int64_t id = 0;
  std::string name;  // parents and children joined by "::"
  size_t notes = 0;  // notes whose first card lies in it
};

struct AnkiNote {
  int64_t type = 0;
  int64_t deck = 0;
  std::vector<std::string> fields;  // as stored: HTML
};

struct AnkiPackage {
  std::string collection;  // the entry read: "collection.anki21b" ...
  std::vector<AnkiNoteType> types;
  std::vector<AnkiDeck> decks;  // only decks that hold notes, by name
  std::vector<AnkiNote> notes;
  size_t mediaFiles = 0;  // pictures and sounds in the package, not imported
};

// Whether a file name is an Anki package's (.apkg or .colpkg, any case).
bool IsAnkiPackageName(const std::filesystem::path& path);

// Reads a package. False with a message: not a zip, no collection, a
// collection too large or not one Anki writes.
bool ReadAnkiPackage(const std::filesystem::path& path, AnkiPackage& out, std::string& error);

// A field's text without its markup: tags dropped (a line break, a <div> or
// a <p> becomes a space), entities read, a cloze {{c1::answer::hint}} turned
// into its answer, [sound:...] dropped, blanks run together.
std::string AnkiFieldText(std::string_view html);

// The usual fields of a note type by their names: Front/Back, Expression,
// Reading, Meaning, 单词, 释义 ...; else the first field is the word and the
// second the meaning.
ColumnMap DefaultAnkiFields(const std::vector<std::string>& fields);

// The notes of one deck (deck 0: all) as rows of four fields (word,
// reading, meaning, part of speech: map {0, 1, 2, 3, 4}), each note's text
// through its type's map; line is the note's place, from 1.
void ForEachAnkiRow(const AnkiPackage& package, int64_t deck, const RowFn& each);
constexpr ColumnMap kAnkiRowColumns{0, 1, 2, 3, 4};

// The word file of one deck (0: all) and its entry count; false with a
// message when it holds no notes.
bool BuildAnkiWordFile(const AnkiPackage& package, int64_t deck, const std::string& source, std::string& bytes,
                       size_t& entries, std::vector<std::string>& warnings, std::string& error);

}  // namespace velmarind::import
