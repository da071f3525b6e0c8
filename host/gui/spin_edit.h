// A number edit with up and down arrows, a range and a step; it may hold
// fractions.
#pragma once

#include <QDoubleSpinBox>

namespace host {

class SpinEdit : public QDoubleSpinBox {
 public:
  // parent owns the edit. decimals is the number of places after the point.
  SpinEdit(double minimum, double maximum, double value, double step, int decimals, QWidget* parent);

  double Value() const { return value(); }
  // A value outside the range is brought into it.
  void SetValue(double value) { setValue(value); }
};

}  // namespace host
