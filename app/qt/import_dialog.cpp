/*
 * Lets the user pick or drop a word table or an Anki package, preview it, map its columns and add
 * it as one or more levels. OpenFile fills either m_table or m_deck, not both, and the later steps
 * branch on which one is set. For a package, the chosen deck selects a note type, the note type
 * fills the mapping boxes, and its mapping shapes the preview; edits go back into the note type. A
 * table's mapping is read from the boxes only when the level is added. m_filling keeps combo box
 * signals from running these steps while code refills the boxes.
 */
#include "app/qt/import_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/codec.h"
#include "platform/qt/qt_text.h"
#include "words/levels.h"

namespace velmarind {

namespace {

// Bounds both previews: OpenTable receives it for a table, and ShowDeckRows stops collecting at it
// for a deck.
constexpr int kPreviewRows = 20;
// The position of a name here is the index of its box in m_map; FillMapping and the code that
// reads the boxes back rely on the same order.
const char16_t* const kMapNames[4] = {u"单词", u"读音", u"释义", u"词性"};

QString Utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The tab-separated kind leaves the switch for the last return, which also serves a value the
// switch does not list.
QString KindText(import::TableKind kind) {
  switch (kind) {
    case import::TableKind::kCsv: return QStringLiteral("CSV (逗号分隔)");
    case import::TableKind::kPlain: return QStringLiteral("纯文本");
    case import::TableKind::kTsv: break;
  }
  return QStringLiteral("TSV (制表符分隔)");
}

}  // namespace

ImportDialog::ImportDialog(const ProgramFolder& folder, const CProfile& settings, AppendLevelFn append,
                           LevelChosen chosen, QWidget* parent)
    : QDialog(parent), m_folder(folder), m_settings(settings), m_append(std::move(append)), m_chosen(std::move(chosen)) {
  setWindowTitle(QStringLiteral("导入词表"));
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  auto* fileRow = new QHBoxLayout;
  m_file = new QLineEdit(this);
  m_file->setReadOnly(true);
  m_file->setPlaceholderText(QStringLiteral("选择或拖入一个表格 (TSV、CSV、文本) 或 Anki 牌组 (.apkg)"));
  auto* browse = new QPushButton(QStringLiteral("浏览(&B)..."), this);
  fileRow->addWidget(m_file, 1);
  fileRow->addWidget(browse);
  layout->addLayout(fileRow);
  m_detected = new QLabel(this);
  layout->addWidget(m_detected);
  auto* deckRow = new QHBoxLayout;
  m_decks = new QComboBox(this);
  m_perDeck = new QCheckBox(QStringLiteral("每个牌组一个级别"), this);
  deckRow->addWidget(new QLabel(QStringLiteral("牌组:"), this));
  deckRow->addWidget(m_decks, 1);
  deckRow->addWidget(m_perDeck);
  layout->addLayout(deckRow);
  auto* typeRow = new QHBoxLayout;
  m_types = new QComboBox(this);
  typeRow->addWidget(new QLabel(QStringLiteral("笔记类型:"), this));
  typeRow->addWidget(m_types, 1);
  layout->addLayout(typeRow);
  m_preview = new QTableWidget(this);
  m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_preview->setMinimumSize(480, 200);
  layout->addWidget(m_preview, 1);
  auto* form = new QFormLayout;
  auto* mapRow = new QHBoxLayout;
  for (int i = 0; i < 4; ++i) {
    m_map[i] = new QComboBox(this);
    mapRow->addWidget(new QLabel(ToQString(kMapNames[i]) + QStringLiteral(":"), this));
    mapRow->addWidget(m_map[i], 1);
    // FillMapping sets these boxes too and so fires this signal; OnMappingChanged checks m_filling
    // itself.
    connect(m_map[i], QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { OnMappingChanged(); });
  }
  form->addRow(QStringLiteral("各列:"), mapRow);
  m_skipHeader = new QCheckBox(QStringLiteral("第一行是标题, 不导入"), this);
  form->addRow(QString(), m_skipHeader);
  m_name = new QLineEdit(this);
  form->addRow(QStringLiteral("级别名称(&N):"), m_name);
  m_labels = new QLabel(this);
  form->addRow(QStringLiteral("显示框:"), m_labels);
  layout->addLayout(form);
  m_error = new QLabel(this);
  m_error->setStyleSheet(QStringLiteral("color: #b00000"));
  m_error->setWordWrap(true);
  layout->addWidget(m_error);
  auto* buttons = new QDialogButtonBox(this);
  m_add = buttons->addButton(QStringLiteral("添加级别(&A)"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  // Stays off until OpenFile succeeds; each new attempt turns it off again first.
  m_add->setEnabled(false);
  connect(browse, &QPushButton::clicked, this, &ImportDialog::Browse);
  // The button box's accepted signal is left unconnected, so a click closes the dialog only when
  // AddLevel succeeded. After a failure it stays open with the error shown.
  connect(m_add, &QPushButton::clicked, this, [this] {
    if (AddLevel()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_name, &QLineEdit::textChanged, this, &ImportDialog::ShowLabels);
  // A deck chosen by the user runs the whole chain again: note type, mapping, preview.
  connect(m_decks, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
    if (!m_filling) ShowDeck();
  });
  connect(m_types, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
    if (!m_filling) ShowNoteType();
  });
  // With one level per deck AddLevel takes every deck and does not read the deck box, so there is
  // nothing to choose in it.
  connect(m_perDeck, &QCheckBox::toggled, this, [this](bool on) { m_decks->setEnabled(!on); });
  ShowLabels();
}

void ImportDialog::Browse() {
  const QString path = QFileDialog::getOpenFileName(
      this, QStringLiteral("选择词表文件"), QString(),
      QStringLiteral("词表 (*.tsv *.csv *.txt *.apkg *.colpkg);;所有文件 (*)"));
  // A cancelled file dialog gives an empty path; the file opened before then stays.
  if (!path.isEmpty()) OpenFile(path);
}

void ImportDialog::dragEnterEvent(QDragEnterEvent* event) {
  // Any URL is let in here; whether it names a local file is checked at the drop.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ImportDialog::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the first URL counts; further files of the same drop are ignored.
  if (!urls.isEmpty() && urls.first().isLocalFile()) {
    OpenFile(urls.first().toLocalFile());
    event->acceptProposedAction();
  }
}

void ImportDialog::ShowError(const QString& text) { m_error->setText(text); }

// Drops the previous file's data before reading, so after a failure neither m_table nor m_deck is
// set and the add button stays off. False means the reason is already shown in the dialog.
bool ImportDialog::OpenFile(const QString& path) {
  m_table.reset();
  m_deck.reset();
  m_path = path;
  m_file->setText(path);
  m_preview->clear();
  m_preview->setRowCount(0);
  m_preview->setColumnCount(0);
  m_detected->clear();
  m_add->setEnabled(false);
  ShowError(QString());
  const std::filesystem::path file = path.toStdString();
  std::string error;
  const QString name = QFileInfo(path).fileName();
  if (import::IsAnkiPackageName(file)) {
    import::AnkiPackage package;
    if (!import::ReadAnkiPackage(file, package, error)) {
      ShowError(name + QStringLiteral(" 无法导入: ") + Utf8(error));
      return false;
    }
    if (package.notes.empty()) {
      ShowError(name + QStringLiteral(" 中没有笔记。"));
      return false;
    }
    // Set only after both checks, so a deck held here has at least one note. ShowDeck and
    // ShowDeckRows use it without testing it.
    m_deck = std::move(package);
    QString detected = QStringLiteral("Anki 牌组 (%1), %2 条笔记, %3 个牌组")
                           .arg(Utf8(m_deck->collection))
                           .arg(m_deck->notes.size())
                           .arg(m_deck->decks.size());
    if (m_deck->mediaFiles > 0) detected += QStringLiteral("; %1 个媒体文件 (图片、声音) 不导入").arg(m_deck->mediaFiles);
    m_detected->setText(detected);
    m_filling = true;
    m_decks->clear();
    // Id 0 stands for all decks: ShowDeck filters nothing for it, and AddLevel passes it on as the
    // deck to build.
    m_decks->addItem(QStringLiteral("全部牌组"), QVariant::fromValue<qlonglong>(0));
    for (const import::AnkiDeck& d : m_deck->decks) {
      m_decks->addItem(QStringLiteral("%1 (%2)").arg(Utf8(d.name)).arg(d.notes), QVariant::fromValue<qlonglong>(d.id));
    }
    m_types->clear();
    // Added in the order of m_deck->types, because MappedType uses the box's index directly as an
    // index into that vector.
    for (const import::AnkiNoteType& t : m_deck->types) {
      m_types->addItem(QStringLiteral("%1 (%2 个字段)").arg(Utf8(t.name)).arg(t.fields.size()));
    }
    m_filling = false;
    m_decks->setEnabled(true);
    m_types->setEnabled(m_deck->types.size() > 1);
    m_perDeck->setEnabled(m_deck->decks.size() > 1);
    m_perDeck->setChecked(false);
    // AddLevel reads this box for tables only.
    m_skipHeader->setEnabled(false);
    m_skipHeader->setChecked(false);
    // One direct call takes the place of the signals held back above, once both boxes are
    // complete.
    ShowDeck();
  } else {
    import::Table table;
    if (!import::OpenTable(file, {}, std::nullopt, kPreviewRows, table, error)) {
      ShowError(name + QStringLiteral(" 无法导入: ") + Utf8(error));
      return false;
    }
    if (table.preview.empty()) {
      ShowError(name + QStringLiteral(" 中没有可导入的行。"));
      return false;
    }
    m_table = std::move(table);
    QString detected = QStringLiteral("类型: %1; 编码: %2").arg(KindText(m_table->kind), Utf8(m_table->text.Description()));
    if (m_table->header) detected += QStringLiteral("; 已识别标题行");
    if (m_table->text.replaced > 0) {
      detected += QStringLiteral("; %1 处无法读取 (第 %2 行起), 显示为 \uFFFD").arg(m_table->text.replaced).arg(m_table->text.firstBadLine);
    }
    m_detected->setText(detected);
    // Clearing a filled box changes its index. m_deck is already empty here, so without the flag
    // the signal would make ShowDeck use a deck that is gone.
    m_filling = true;
    m_decks->clear();
    m_types->clear();
    m_filling = false;
    m_decks->setEnabled(false);
    m_types->setEnabled(false);
    m_perDeck->setEnabled(false);
    m_perDeck->setChecked(false);
    m_skipHeader->setEnabled(true);
    // Detection only sets the starting state; the box as the user leaves it is what AddLevel
    // passes on.
    m_skipHeader->setChecked(m_table->header.has_value());
    ShowTable();
  }
  // A name already present, typed or left from an earlier file, is kept. Otherwise the file name
  // loses its last suffix only: "a.b.tsv" gives "a.b".
  if (m_name->text().isEmpty()) m_name->setText(QFileInfo(path).completeBaseName());
  m_add->setEnabled(true);
  return true;
}

// Refills the four mapping boxes from the choices and selects what map says. Entry 0 is "no
// column", so a box's index equals the column number counted from 1, and ColumnMap values and
// indexes convert without a shift.
void ImportDialog::FillMapping(const std::vector<QString>& choices, const import::ColumnMap& map) {
  m_filling = true;
  const int chosen[4] = {map.word, map.reading, map.note, map.pos};
  for (int i = 0; i < 4; ++i) {
    m_map[i]->clear();
    m_map[i]->addItem(QStringLiteral("(无)"));
    for (const QString& c : choices) m_map[i]->addItem(c);
    // With three choices the valid values are 0 to 3: 3 selects the third column, while 4 or -1
    // falls back to 0, no column.
    m_map[i]->setCurrentIndex(chosen[i] >= 0 && chosen[i] <= static_cast<int>(choices.size()) ? chosen[i] : 0);
  }
  // Cleared, not restored to its earlier value, so a caller cannot count on the flag still being
  // set after this call.
  m_filling = false;
}

import::ColumnMap ImportDialog::MappingChosen() const {
  import::ColumnMap map{0, m_map[0]->currentIndex(), m_map[1]->currentIndex(), m_map[2]->currentIndex(),
                        m_map[3]->currentIndex()};
  // A recognised header's number column is kept: it is no display field.
  if (m_table && m_table->header) map.number = m_table->header->number;
  return map;
}

void ImportDialog::ShowTable() {
  const import::Table& t = *m_table;
  m_preview->setColumnCount(static_cast<int>(t.columns));
  m_preview->setRowCount(static_cast<int>(t.preview.size()));
  std::vector<QString> choices;
  // Numbered from 1, which is also the index the column gets in the mapping boxes.
  for (size_t c = 0; c < t.columns; ++c) choices.push_back(QStringLiteral("第 %1 列").arg(c + 1));
  QStringList headers;
  for (const QString& c : choices) headers << c;
  m_preview->setHorizontalHeaderLabels(headers);
  for (size_t r = 0; r < t.preview.size(); ++r) {
    // Runs over the row's own length, so a row with fewer cells than the table has columns leaves
    // the rest blank. The table widget owns the items it is given.
    for (size_t c = 0; c < t.preview[r].size(); ++c) {
      m_preview->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(Utf8(t.preview[r][c])));
    }
  }
  import::ColumnMap map = t.header ? *t.header : import::ColumnMap{};
  // Without a recognised header the boxes start from the default ColumnMap.
  FillMapping(choices, map);
}

import::AnkiNoteType* ImportDialog::MappedType() {
  // Null for a table, and when no listed type is selected (index -1), so callers must test it. The
  // pointer leads into m_deck and is invalid once OpenFile resets that.
  if (!m_deck) return nullptr;
  const int i = m_types->currentIndex();
  return i >= 0 && static_cast<size_t>(i) < m_deck->types.size() ? &m_deck->types[static_cast<size_t>(i)] : nullptr;
}

void ImportDialog::ShowDeck() {
  // The note type of the deck's first note.
  const int64_t deck = m_decks->currentData().toLongLong();
  // The first type stays selected when no note matches or the note's type is not in the list.
  int type = 0;
  for (const import::AnkiNote& n : m_deck->notes) {
    if (deck != 0 && n.deck != deck) continue;
    for (size_t t = 0; t < m_deck->types.size(); ++t) {
      if (m_deck->types[t].id == n.type) type = static_cast<int>(t);
    }
    // The first matching note decides. With notes in decks 5, 7, 7 and deck 7 chosen, the first is
    // skipped, the second sets the type and the third is not looked at.
    break;
  }
  // The signal is held back and ShowNoteType called directly, because an index that stays the same
  // sends no signal, yet the mapping and the preview must still follow the new deck.
  m_filling = true;
  m_types->setCurrentIndex(type);
  m_filling = false;
  ShowNoteType();
}

void ImportDialog::ShowNoteType() {
  import::AnkiNoteType* type = MappedType();
  std::vector<QString> choices;
  if (type != nullptr) {
    for (const std::string& f : type->fields) choices.push_back(Utf8(f));
  }
  // The mapping comes from the type itself, so choices the user made for it earlier return when it
  // is selected again.
  FillMapping(choices, type != nullptr ? type->map : import::ColumnMap{});
  ShowDeckRows();
}

void ImportDialog::ShowDeckRows() {
  // The first rows as they will be imported: word, reading, meaning, part of speech.
  const int64_t deck = m_decks->currentData().toLongLong();
  // This also removes the header texts, so they are set again below.
  m_preview->clear();
  m_preview->setColumnCount(4);
  m_preview->setHorizontalHeaderLabels({ToQString(kMapNames[0]), ToQString(kMapNames[1]), ToQString(kMapNames[2]),
                                        ToQString(kMapNames[3])});
  std::vector<import::Row> rows;
  import::ForEachAnkiRow(*m_deck, deck, [&](import::Row& row, size_t) {
    rows.push_back(row);
    // Turns false as the twentieth row is stored, which asks the walk to stop there.
    return rows.size() < static_cast<size_t>(kPreviewRows);
  });
  m_preview->setRowCount(static_cast<int>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      m_preview->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(Utf8(rows[r][c])));
    }
  }
}

void ImportDialog::OnMappingChanged() {
  // While FillMapping runs, half-filled boxes would overwrite the note type's mapping. A table
  // needs nothing here: its preview shows the raw columns, whatever the mapping.
  if (m_filling || !m_deck) return;
  // A deck's mapping belongs to its note type; the preview follows it.
  if (import::AnkiNoteType* type = MappedType()) {
    // Rebuilt from all four boxes at any change. It is stored inside m_deck, so AddLevel hands it
    // to BuildAnkiWordFile along with the deck.
    type->map = import::ColumnMap{0, m_map[0]->currentIndex(), m_map[1]->currentIndex(), m_map[2]->currentIndex(),
                                  m_map[3]->currentIndex()};
    ShowDeckRows();
  }
}

// The labels are chosen by the level's name, so this runs at each change of the name and once at
// construction for the empty one.
void ImportDialog::ShowLabels() {
  const LevelLabels labels = LabelsForLevelName(FromQString(m_name->text()));
  m_labels->setText(ToQString(labels.word) + QStringLiteral("、") + ToQString(labels.reading) + QStringLiteral("、") +
                    ToQString(labels.note) + QStringLiteral("、") + ToQString(labels.pos));
}

QString ImportDialog::Detected() const { return m_detected->text(); }
QString ImportDialog::Error() const { return m_error->text(); }
QString ImportDialog::LabelsShown() const { return m_labels->text(); }

// Checks the input, lists the levels to make, then adds them in order. True only when every one
// was added; after a failure partway, the earlier levels remain and the last of them is still
// reported through m_chosen.
bool ImportDialog::AddLevel() {
  ShowError(QString());
  if (!m_table && !m_deck) {
    ShowError(QStringLiteral("请先选择一个文件。"));
    return false;
  }
  const Text name = FromQString(m_name->text().trimmed());
  if (name.empty()) {
    ShowError(QStringLiteral("请输入级别名称。"));
    return false;
  }
  const std::string source = QFileInfo(m_path).fileName().toStdString();
  // What goes in: one level, or one per deck.
  struct Part {
    Text name;
    // 0 takes all decks; for a table it is not used.
    int64_t deck;
  };
  std::vector<Part> parts;
  // The user can tick this box only when the package lists more than one deck, so parts does not
  // end up empty.
  if (m_deck && m_perDeck->isChecked()) {
    // The name "Core" and a deck "Verbs" give the level "Core - Verbs".
    for (const import::AnkiDeck& d : m_deck->decks) parts.push_back({name + u" - " + FromUtf8(d.name), d.id});
  } else {
    parts.push_back({name, m_deck ? static_cast<int64_t>(m_decks->currentData().toLongLong()) : 0});
  }
  // A deck's word files are made before any level is added; a table's is
  // written as it is made, straight into dat/.
  std::vector<std::string> files(parts.size());
  if (m_deck) {
    for (size_t i = 0; i < parts.size(); ++i) {
      size_t entries = 0;
      std::vector<std::string> warnings;
      std::string error;
      // A deck that cannot be built, even the last one, ends the import here with no level added.
      if (!import::BuildAnkiWordFile(*m_deck, parts[i].deck, source, files[i], entries, warnings, error)) {
        ShowError(Utf8(source) + QStringLiteral(" 无法导入: ") + Utf8(error));
        return false;
      }
    }
  }
  std::string buildError;  // what the table holds that makes no word file
  bool writeFailed = false;
  // Runs only when AddLevelWithFile calls it, and reads the mapping and the header box at that
  // moment. The pieces go straight to the writer.
  const PieceProducer table = [&](const PieceWriter& write) {
    size_t entries = 0;
    std::vector<std::string> warnings;
    std::string unused;
    return import::BuildTableWordFile(*m_table, MappingChosen(), m_skipHeader->isChecked(), source, unused, entries,
                                      warnings, buildError, [&](std::string_view piece) {
                                        // Returning false tells the builder that the piece was not
                                        // written. The flag is kept because a failed write and an
                                        // unusable table both come back as kWriteFailed, and the
                                        // loop below must tell them apart.
                                        writeFailed = !write(piece);
                                        return !writeFailed;
                                      });
  };
  const Text stem = FromQString(QFileInfo(m_path).completeBaseName());
  // Stays 0 until a level is added; the failure path tests for that before it reports a level.
  int last = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    // Looked up inside the loop, after the previous level has been added with its file. Three
    // decks from "core.apkg" ask for names starting from "core-1", "core-2" and "core-3"; a single
    // part asks for "core".
    const Text file = FreeWordFileName(m_folder, m_settings, parts.size() > 1 ? stem + FromUtf8("-" + std::to_string(i + 1)) : stem);
    NewLevel added;
    const NewLevelResult r =
        m_deck ? AddLevelWithFile(m_folder, m_settings, parts[i].name, file, files[i], &added, m_append)
               : AddLevelWithFile(m_folder, m_settings, parts[i].name, file, table, &added, m_append);
    // Here the table itself is at fault, so its own message says more than the general one. A deck
    // does not get here, since buildError stays empty for it, and a table has a single part, so no
    // earlier level needs reporting.
    if (r == NewLevelResult::kWriteFailed && !buildError.empty() && !writeFailed) {
      ShowError(Utf8(source) + QStringLiteral(" 无法导入: ") + Utf8(buildError));
      return false;
    }
    if (r != NewLevelResult::kAdded) {
      // The levels added before it stay (each with its word file).
      if (last > 0 && m_chosen) m_chosen(last);
      ShowError(ToQString(NewLevelProblem(r, parts[i].name, file)));
      return false;
    }
    last = added.number;
  }
  // Called once for the whole import, with the number of the last level added; the callback may be
  // empty.
  if (m_chosen) m_chosen(last);
  return true;
}

}  // namespace velmarind
