// The statistics window's source in the running program: the session's
// levels, flags and word files, and its review store.
#pragma once

#include "app/session.h"
#include "stats/stats_source.h"

namespace velmarind {

class SessionStats final : public IStatsSource {
 public:
  explicit SessionStats(Session& session) : m_session(session) {}

  bool ReviewsOn() const override;
  LearningDay Today() const override;
  bool ReadHistory(std::vector<ReviewLogRow>& rows, std::vector<std::pair<CardKey, CardState>>& cards,
                   Text& why) override;
  std::vector<LevelCount> Levels() override;
  std::vector<MasteredEntry> MasteredEntries(size_t level) override;
  bool Unmaster(size_t level, std::span<const uint32_t> entries, Text& why) override;

 private:
  Session& m_session;
};

}  // namespace velmarind
