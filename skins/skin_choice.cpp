/*
 * Lists the usable files of a picture folder, draws one at random and hands its path to the
 * caller's load callback. A path that fails to load goes into the shared PictureFailures, which
 * the listing consults, so a later call draws from what is left. One call makes one attempt: after
 * LoadFailed the caller has to call again to get another picture. The tiling plan and the error
 * box stand apart from that choice.
 */
#include "skins/skin_choice.h"

#include <mutex>
#include <set>
#include <system_error>

#include "core/codec.h"
#include "core/random.h"
#include "platform/message_box.h"

namespace velmarind {

namespace {
constexpr std::size_t kPathBufferUnits = 128;  // including the terminating zero

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Failed pictures are kept by absolute path.
std::filesystem::path Key(const std::filesystem::path& path) {
  // Normalising is purely textual: "bkpic/./a.bmp" and "bkpic/a.bmp" share a key, while a link and
  // its target do not. If no absolute path can be formed, the path as given serves.
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(path, ec);
  return (ec ? path : abs).lexically_normal();
}

}  // namespace

bool PictureFailures::Has(const std::filesystem::path& path) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_failed.count(Key(path)) != 0;
}

bool PictureFailures::Mark(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_failed.insert(Key(path)).second;
}

std::size_t SkinNameLimit(std::string_view folder) {
  const std::size_t prefix = folder.size() + 3;  // ".\" + folder + "\"
  // The sizes are unsigned, so the subtraction would wrap for a long folder name; from 124 bytes
  // on the limit is 0 and no name passes.
  return prefix >= kPathBufferUnits - 1 ? 0 : kPathBufferUnits - 1 - prefix;
}

bool IsSkinCandidateName(TextView name, std::size_t maxUnits) {
  if (name.empty() || name.size() > maxUnits) return false;
  if (name.find(u"Thumbs.db") != TextView::npos) return false;
  if (name.size() >= 4) {
    static constexpr char16_t kIni[] = u".ini";
    TextView tail = name.substr(name.size() - 4);
    bool ini = true;
    for (std::size_t i = 0; i < 4; ++i) ini = ini && AsciiLower(tail[i]) == kIni[i];
    if (ini) return false;
  }
  return true;
}

std::vector<std::string> ListSkinCandidates(const std::filesystem::path& folder, const PictureFailures& failures) {
  std::vector<std::string> out;
  // The limit counts the folder's own name, wherever the folder lies.
  std::filesystem::path folderName = folder.filename();
  // A trailing slash leaves filename() empty: for "bkpic/" the name comes from the parent path.
  if (folderName.empty()) folderName = folder.parent_path().filename();
  const std::size_t limit = SkinNameLimit(folderName.generic_string());
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return out;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // Kept apart from ec, so an entry that cannot be examined is skipped without ending the
    // listing.
    std::error_code typeEc;
    // A stat, never an open: a FIFO here must not stop the window.
    if (!it->is_regular_file(typeEc)) continue;
    std::string entry = it->path().filename().native();
    if (!IsSkinCandidateName(FromUtf8(entry), limit)) continue;
    if (failures.Has(folder / entry)) continue;
    out.push_back(std::move(entry));
  }
  return out;
}

std::optional<std::size_t> ChooseSkinIndex(std::size_t count) {
  SeedRandom(TickCountMs());
  if (count == 0) return std::nullopt;
  // A count of zero has already returned, so the modulo is defined; a draw of 7 among 3 names
  // gives index 1.
  return static_cast<std::size_t>(NextRandom()) % count;
}

std::vector<TileOrigin> SkinTileOrigins(int surfaceWidth, int surfaceHeight, int pictureWidth,
                                        int pictureHeight) {
  std::vector<TileOrigin> out;
  if (surfaceWidth <= 0 || surfaceHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return out;
  // A 100 x 50 surface and a 40 x 30 picture give x 0, 40, 80 and y 0, 30: six tiles. The wide
  // counters keep the last addition from overflowing int.
  for (long long y = 0; y < surfaceHeight; y += pictureHeight)
    for (long long x = 0; x < surfaceWidth; x += pictureWidth)
      out.push_back({static_cast<int>(x), static_cast<int>(y)});
  return out;
}

SkinChoice ChooseBackground(std::string_view folder, PictureFailures& failures,
                            const std::function<bool(const std::filesystem::path&)>& load,
                            std::filesystem::path* failedPath) {
  const std::filesystem::path dir(folder);
  const std::vector<std::string> names = ListSkinCandidates(dir, failures);
  const std::optional<std::size_t> index = ChooseSkinIndex(names.size());
  if (!index) return SkinChoice::NoCandidate;
  const std::filesystem::path chosen = dir / names[*index];
  if (load(chosen)) return SkinChoice::Loaded;
  if (failedPath) *failedPath = chosen;
  failures.Mark(chosen);
  return SkinChoice::LoadFailed;
}

void ReportPictureError(IMessageBox& boxes) {
  // An OK box without an icon of its own gets the exclamation mark.
  boxes.Show(kPictureErrorText, u"", MessageIcon::Warning, MessageButtons::Ok);
}

}  // namespace velmarind
