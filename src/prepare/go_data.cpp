/*
 * Keeps annotation rows as small arrays of text numbers, with the ontology graph beside them. Read
 * turns each field into a number through Keep, which stores a distinct text once; the number table
 * and the lookup map both hold views into the character blocks, so these must live as long as the
 * rows.
 */
#include "prepare/go_data.h"

#include <algorithm>
#include <cstring>

namespace cxeval::prepare {

uint32_t GafRows::Keep(std::string_view text) {
  auto found = number_.find(text);
  if (found != number_.end()) return found->second;
  // Texts go into blocks that never move, so the views stay valid.
  constexpr size_t kBlock = size_t{1} << 20;
  if (text.size() > block_left_) {
    const size_t size = std::max(kBlock, text.size());
    blocks_.push_back(std::make_unique<char[]>(size));
    block_left_ = size;
    block_end_ = blocks_.back().get() + size;
  }
  // The first free byte of the current block. Before any block exists an empty text leaves this
  // null, which memcpy must not be given.
  char* at = block_end_ - block_left_;
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  block_left_ -= text.size();
  const std::string_view kept(at, text.size());
  const uint32_t n = static_cast<uint32_t>(texts_.size());
  texts_.push_back(kept);
  number_.emplace(kept, n);
  return n;
}

bool GafRows::Read(const char* path) {
  path_ = path;
  rows_.clear();
  AnnotationStats stats;
  // Rows of one gene follow each other: a field like the last row's is
  // taken without a lookup.
  Row last{};
  // Until a row is stored, last holds zeros that refer to no text of this file, so it must not be
  // compared.
  bool first = true;
  return ForEachGafRow(path, stats, [&](const GafRecord& rec) {
    const std::string_view fields[kFields] = {rec.db_object_id,
                                              rec.db_object_symbol,
                                              rec.qualifier,
                                              rec.go_id,
                                              rec.evidence,
                                              rec.aspect,
                                              rec.synonyms.substr(0, rec.synonyms.find('|'))};
    Row row;
    for (int f = 0; f < kFields; ++f)
      row.field[f] = !first && texts_[last.field[f]] == fields[f] ? last.field[f] : Keep(fields[f]);
    rows_.push_back(row);
    last = row;
    first = false;
  });
}

bool GoData::Load(const char* obo, const char* gaf, uint32_t follow) {
  obo_ = obo;
  follow_ = follow;
  auto go = std::make_shared<Ontology>();
  if (!LoadOntology(obo, *go, follow, gaf)) return false;
  go_ = std::move(go);
  if (rows_.Read(gaf)) return true;
  // Without its annotations the graph is dropped again, so loaded() stays false.
  go_.reset();
  return false;
}

}  // namespace cxeval::prepare
