// Paints prepared pages with Qt: the one drawing that the image and PDF
// exports and the designer's preview share.
#pragma once

#include "report/prepared_report.h"

class QPainter;

namespace report {

// Paints page onto painter, whose device must report dots_per_inch as its
// logical resolution (so point sizes come out right); the page's top-left
// corner goes to the painter's origin. REQUIRES: LoadReportFonts succeeded.
void PaintPage(QPainter& painter, const PreparedReport& report, const PreparedPage& page,
               double dots_per_inch);

}  // namespace report
