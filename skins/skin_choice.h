// Choosing a window's background picture: the candidates of its picture
// folder, the random choice among them and the tiling plan. No drawing here;
// skins/qt/ loads, composes and paints.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "platform/message_box.h"

namespace velmarind {

// Picture folders of the program folder.
inline constexpr std::string_view kMainPictureFolder = "bkpic";
inline constexpr std::string_view kTypePictureFolder = "typepic";
inline constexpr std::string_view kMarkPictureFolder = "kpic";
// Mark pictures of the typing window: right first, then wrong.
inline constexpr std::string_view kRightMarkPath = "kpic/right.bmp";
inline constexpr std::string_view kWrongMarkPath = "kpic/wrong.bmp";

// The message shown when the chosen picture cannot be read.
inline constexpr TextView kPictureErrorText = u"读图片出错!\n---Quenmarl";

// Longest usable file name (UTF-16 units) in a picture folder: the path
// ".\<folder>\<name>" must fit in 127 units, so 119 for bkpic and 117 for
// typepic.
std::size_t SkinNameLimit(std::string_view folder);

// Whether a directory entry's name (not a directory) is a candidate: not
// containing "Thumbs.db" anywhere (with case), not ending in ".ini" (without
// case), and at most maxUnits UTF-16 units long.
bool IsSkinCandidateName(TextView name, std::size_t maxUnits);

// The candidates of a folder, as file names (the file system's own bytes,
// whatever their encoding), in the order the file system lists them. Only
// regular files (also through a link) are candidates: folders, FIFOs,
// sockets and devices are skipped, and so is every picture that failed to
// load earlier in this run (failures). A missing or unreadable folder gives
// no candidates. The name limit is SkinNameLimit of the folder's own name
// ("bkpic"), also for a folder given by its full path.
class PictureFailures;
std::vector<std::string> ListSkinCandidates(const std::filesystem::path& folder, const PictureFailures& failures);

// Re-seeds the program's generator with the tick count and draws one index
// below count. With no candidates the generator is still re-seeded and
// nothing is drawn (nullopt).
std::optional<std::size_t> ChooseSkinIndex(std::size_t count);

struct TileOrigin {
  int x = 0;
  int y = 0;
  bool operator==(const TileOrigin&) const = default;
};

// Where copies of a w x h picture go to cover a W x H surface: rows from the
// top, each row from the left, the last row and column cut by the surface.
// A picture or surface with no area gives no tiles.
std::vector<TileOrigin> SkinTileOrigins(int surfaceWidth, int surfaceHeight, int pictureWidth,
                                        int pictureHeight);

// One choice of a window's background. ListSkinCandidates on the folder,
// ChooseSkinIndex, then load(path of the chosen picture) when there is a
// candidate.
enum class SkinChoice {
  NoCandidate,  // nothing to show; the window keeps its plain background
  Loaded,       // load succeeded
  LoadFailed,   // the file is left out from now on; report it once and choose again
};
// failedPath (when given) gets the path of a picture that failed to load; it
// is marked in failures before this returns.
SkinChoice ChooseBackground(std::string_view folder, PictureFailures& failures,
                            const std::function<bool(const std::filesystem::path&)>& load,
                            std::filesystem::path* failedPath = nullptr);

// The pictures that could not be read in a run, by absolute path: each stays
// out of the candidates from then on. The main dialog keeps the program's
// and hands it to every window with a skin; tests make their own.
class PictureFailures {
 public:
  // True the first time a path is marked (the time to tell the user).
  bool Mark(const std::filesystem::path& path);
  bool Has(const std::filesystem::path& path) const;

 private:
  mutable std::mutex m_mutex;
  std::set<std::filesystem::path> m_failed;
};

// What a window's skin is handed: the run's failed pictures and where a
// picture that cannot be read is told.
struct SkinServices {
  PictureFailures& failures;
  IMessageBox& boxes;
};

// The OK box "读图片出错!\n---Quenmarl" (exclamation icon, the program's name
// as caption).
void ReportPictureError(IMessageBox& boxes);

}  // namespace velmarind
