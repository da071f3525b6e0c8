// The spin edit.
#include "host/gui/spin_edit.h"

#include <QLocale>

namespace host {

SpinEdit::SpinEdit(double minimum, double maximum, double value, double step, int decimals,
                   QWidget* parent)
    : QDoubleSpinBox(parent) {
  // Numbers read and show "." as the decimal separator whatever the locale.
  setLocale(QLocale::c());
  setDecimals(decimals);
  setRange(minimum, maximum);
  setSingleStep(step);
  setValue(value);
}

}  // namespace host
