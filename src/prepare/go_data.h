// The ontology and annotation files of a run, each read once. Everything
// made from them (the term and localization files, enrichment sets, gene
// similarities) takes the graph as read and replays the annotation rows from
// memory, each maker seeing exactly the rows reading the file would give it:
// a run that needs several products parses neither file twice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ontology/gaf.h"
#include "ontology/obo.h"
#include "prepare/common.h"

namespace cxeval::prepare {

// The data rows of an annotation file with the columns the makers read:
// each text kept once (rows of one gene repeat its names, codes repeat
// throughout), a row seven numbers.
class GafRows {
 public:
  // Reads every data row of `path`. False after printing the error as
  // ForEachGafRow prints it; a damaged stream is raised as ReadFailure.
  bool Read(const char* path);
  const char* path() const { return path_.c_str(); }
  size_t size() const { return rows_.size(); }

  // visit(rec) for every row in file order, counted in stats.rows, as
  // ForEachGafRow visits the file (column 11 holds its first synonym only).
  template <class Visit>
  void ForEach(AnnotationStats& stats, Visit&& visit) const {
    GafRecord rec;
    for (const Row& r : rows_) {
      rec.db_object_id = texts_[r.field[0]];
      rec.db_object_symbol = texts_[r.field[1]];
      rec.qualifier = texts_[r.field[2]];
      rec.go_id = texts_[r.field[3]];
      rec.evidence = texts_[r.field[4]];
      rec.aspect = texts_[r.field[5]];
      rec.synonyms = texts_[r.field[6]];
      ++stats.rows;
      visit(rec);
    }
  }

 private:
  static constexpr int kFields = 7;
  struct Row {
    uint32_t field[kFields];
  };
  uint32_t Keep(std::string_view text);

  std::string path_;
  std::vector<Row> rows_;
  std::vector<std::string_view> texts_;  // by number, into blocks_
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t block_left_ = 0;
  char* block_end_ = nullptr;
  std::unordered_map<std::string_view, uint32_t> number_;
};

// The rows of `path`, or (rows given) those already read.
template <class Visit>
bool ForEachAnnotationRow(const char* path, const GafRows* rows, AnnotationStats& stats,
                          Visit&& visit) {
  if (!rows) return ForEachGafRow(path, stats, visit);
  rows->ForEach(stats, visit);
  return true;
}

// Both files of a run.
class GoData {
 public:
  // Reads the ontology with the edges of the relations in `follow` (see
  // LoadOntology), then the annotations. False after the error.
  bool Load(const char* obo, const char* gaf, uint32_t follow);
  bool loaded() const { return go_ != nullptr; }
  const char* obo() const { return obo_.c_str(); }
  const char* gaf() const { return rows_.path(); }
  // The relations whose edges the graph holds.
  uint32_t follow() const { return follow_; }
  const Ontology& ontology() const { return *go_; }
  const std::shared_ptr<const Ontology>& shared_ontology() const { return go_; }
  const GafRows& rows() const { return rows_; }

 private:
  std::string obo_;
  uint32_t follow_ = 0;
  std::shared_ptr<const Ontology> go_;
  GafRows rows_;
};

}  // namespace cxeval::prepare
