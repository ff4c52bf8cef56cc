// "导入词表": a user's own list (a table in any encoding, or an Anki package)
// turned into a new level. The window shows what the reader found (kind,
// encoding, the first rows), lets the user map columns (or a deck's
// fields) and name the level, and adds the level with its word file; the
// dialog that opened it lists the new level at once.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "app/level_setup.h"
#include "app/profile.h"
#include "import/anki_deck.h"
#include "import/table_reader.h"
#include "platform/program_folder.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace velmarind {

class ImportDialog : public QDialog {
  Q_OBJECT

 public:
  // append lists a level whose word file is in place (see AddLevelWithFile);
  // chosen is told the number (1-based) of the level to choose once all are
  // added.
  using LevelChosen = std::function<void(int number)>;
  ImportDialog(const ProgramFolder& folder, const CProfile& settings, AppendLevelFn append, LevelChosen chosen,
               QWidget* parent = nullptr);

  // Reads a file as the file dialog or a drop hands it over; false (the
  // reason shown) when it cannot be imported.
  bool OpenFile(const QString& path);
  // Adds the level(s); false with the reason shown.
  bool AddLevel();

  // For the tests: what the window shows.
  QString Detected() const;
  QString Error() const;
  QString LabelsShown() const;
  QTableWidget* Preview() const { return m_preview; }
  QLineEdit* NameEdit() const { return m_name; }
  QComboBox* Mapping(int which) const { return m_map[which]; }
  QComboBox* Decks() const { return m_decks; }
  QComboBox* NoteTypes() const { return m_types; }
  QCheckBox* DeckPerLevel() const { return m_perDeck; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void Browse();
  void ShowError(const QString& text);
  void ShowTable();
  // The deck chosen: its first note type's fields in the mapping.
  void ShowDeck();
  // The note type chosen: its fields in the mapping, the deck's first rows.
  void ShowNoteType();
  void ShowDeckRows();
  void ShowLabels();
  void FillMapping(const std::vector<QString>& choices, const import::ColumnMap& map);
  import::ColumnMap MappingChosen() const;
  // The note type whose fields the mapping shows and sets.
  import::AnkiNoteType* MappedType();
  void OnMappingChanged();

  ProgramFolder m_folder;
  const CProfile& m_settings;
  AppendLevelFn m_append;
  LevelChosen m_chosen;
  QString m_path;
  std::optional<import::Table> m_table;
  std::optional<import::AnkiPackage> m_deck;
  QLineEdit* m_file = nullptr;
  QLabel* m_detected = nullptr;
  QComboBox* m_decks = nullptr;
  QCheckBox* m_perDeck = nullptr;
  QComboBox* m_types = nullptr;
  QTableWidget* m_preview = nullptr;
  QComboBox* m_map[4] = {};
  QCheckBox* m_skipHeader = nullptr;
  QLineEdit* m_name = nullptr;
  QLabel* m_labels = nullptr;
  QLabel* m_error = nullptr;
  QPushButton* m_add = nullptr;
  bool m_filling = false;
};

}  // namespace velmarind
