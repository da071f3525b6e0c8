/*
 * Reduces a prepared band to its non-empty texts in left-to-right order, and tells which band
 * kinds recur on each page.
 */
#include "report/band_text.h"

#include <algorithm>

namespace report {

std::vector<const PreparedItem*> TextItemsByLeft(const PreparedBand& band) {
  // The pointers refer into band.items, so they hold only while the band stays alive and
  // unchanged.
  std::vector<const PreparedItem*> items;
  for (const PreparedItem& item : band.items) {
    if (!item.text.empty()) items.push_back(&item);
  }
  std::stable_sort(items.begin(), items.end(), [](const PreparedItem* a, const PreparedItem* b) {
    return a->left_mm < b->left_mm;
  });
  return items;
}

bool RepeatsOnEveryPage(BandKind kind) {
  return kind == BandKind::kPageHeader || kind == BandKind::kColumnHeader ||
         kind == BandKind::kPageFooter;
}

}  // namespace report
