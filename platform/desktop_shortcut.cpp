/*
 * Adds a custom keybinding to GNOME's settings by reading the listed paths, appending one and
 * writing the list back. The list travels as GVariant text, so ParseStringArray and
 * FormatStringArray must agree on quoting and on the empty form. Text that does not parse counts
 * as unreadable, never as empty, which keeps the user's other shortcuts from being overwritten.
 */
#include "platform/desktop_shortcut.h"

#include <algorithm>

namespace velmarind {

bool DesktopIsGnome(std::string_view currentDesktop) {
  size_t start = 0;
  while (start <= currentDesktop.size()) {
    // Without a further colon, find gives npos and min cuts it to the size; start then becomes
    // size + 1 and ends the loop. For "ubuntu:GNOME" the items are [0, 6) and [7, 12), each
    // compared whole.
    const size_t end = std::min(currentDesktop.find(':', start), currentDesktop.size());
    if (currentDesktop.substr(start, end - start) == "GNOME") return true;
    start = end + 1;
  }
  return false;
}

namespace {

void SkipSpaces(std::string_view text, size_t& i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
}

// One quoted string at text[i] (' or "), with backslash escapes.
std::optional<std::string> ReadQuoted(std::string_view text, size_t& i) {
  if (i >= text.size() || (text[i] != '\'' && text[i] != '"')) return std::nullopt;
  const char quote = text[i++];
  std::string out;
  while (i < text.size() && text[i] != quote) {
    if (text[i] == '\\') {
      // The character after a backslash is taken as it stands, so an escaped quote does not end
      // the string. A backslash at the very end fails.
      if (++i >= text.size()) return std::nullopt;
    }
    out += text[i++];
  }
  if (i >= text.size()) return std::nullopt;
  ++i;
  return out;
}

}  // namespace

std::optional<std::vector<std::string>> ParseStringArray(std::string_view text) {
  size_t i = 0;
  SkipSpaces(text, i);
  // An empty array has no item to show its type, so its text carries the prefix "@as".
  if (text.substr(i, 3) == "@as") {
    i += 3;
    SkipSpaces(text, i);
  }
  if (i >= text.size() || text[i] != '[') return std::nullopt;
  ++i;
  std::vector<std::string> items;
  SkipSpaces(text, i);
  if (i < text.size() && text[i] == ']') {
    ++i;
  } else {
    for (;;) {
      SkipSpaces(text, i);
      // A comma must be followed by another string: "['a',]" is refused here.
      auto item = ReadQuoted(text, i);
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
      SkipSpaces(text, i);
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      if (i < text.size() && text[i] == ']') {
        ++i;
        break;
      }
      return std::nullopt;
    }
  }
  SkipSpaces(text, i);
  // Anything left after the closing bracket refuses the whole text.
  if (i != text.size()) return std::nullopt;
  return items;
}

std::string QuoteString(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string FormatStringArray(const std::vector<std::string>& items) {
  if (items.empty()) return "@as []";
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += QuoteString(items[i]);
  }
  return out + "]";
}

std::string ToggleCommandFor(const std::string& executable) {
  // The desktop splits the command as a shell would, without running one:
  // a path with anything beyond plain characters goes in single quotes.
  const bool plain = !executable.empty() && std::all_of(executable.begin(), executable.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
           c == '_' || c == '-' || c == '+';
  });
  if (plain) return executable + " --toggle";
  std::string quoted = "'";
  for (char c : executable) {
    if (c == '\'') {
      // Single quotes cannot hold a single quote, so this closes them, adds an escaped quote and
      // opens them again: /a'b becomes '/a'\''b' --toggle.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "' --toggle";
}

namespace {

// The paths GNOME lists as custom keybindings; nothing when unreadable.
std::optional<std::vector<std::string>> ListedKeybindings(ISettingsStore& store) {
  const std::optional<std::string> listed = store.Get(kMediaKeysSchema, kCustomKeybindingsKey);
  if (!listed) return std::nullopt;
  return ParseStringArray(*listed);
}

bool ListsOurs(const std::vector<std::string>& paths) {
  return std::find(paths.begin(), paths.end(), kOurKeybindingPath) != paths.end();
}

}  // namespace

bool GnomeToggleShortcutListed(ISettingsStore& store) {
  const std::optional<std::vector<std::string>> paths = ListedKeybindings(store);
  return paths && ListsOurs(*paths);
}

ShortcutResult AddGnomeToggleShortcut(ISettingsStore& store, const std::string& command) {
  std::optional<std::vector<std::string>> paths = ListedKeybindings(store);
  // Going on with an empty list here would replace all the listed paths with ours alone.
  if (!paths) return ShortcutResult::Failed;
  if (ListsOurs(*paths)) return ShortcutResult::AlreadyThere;
  const std::string entry = std::string(kCustomKeybindingSchema) + ":" + kOurKeybindingPath;
  // The first write that fails ends the chain with the list untouched. A later call starts over at
  // the same fixed path, so no second entry arises.
  if (!store.Set(entry, "name", QuoteString("Velmarind 老板键")) ||
      !store.Set(entry, "command", QuoteString(command)) ||
      !store.Set(entry, "binding", QuoteString(kDefaultBinding))) {
    return ShortcutResult::Failed;
  }
  paths->push_back(kOurKeybindingPath);
  // Set replaces the whole value, so the paths read above are written back along with ours.
  return store.Set(kMediaKeysSchema, kCustomKeybindingsKey, FormatStringArray(*paths)) ? ShortcutResult::Added
                                                                                      : ShortcutResult::Failed;
}

}  // namespace velmarind
