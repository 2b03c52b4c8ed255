// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader sees of a CSkinSlider: a slider with its value and range, named by
// its accessible name or else its tooltip. Setting the value moves the thumb as a key does.

#include <QAccessibleWidget>

namespace quorvan {

class CSkinSlider;

class CSkinSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit CSkinSliderAccessible(CSkinSlider* slider);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

  private:
    CSkinSlider* Slider() const;
};

// Registers the interface with Qt's accessibility once; every slider's constructor asks.
void InstallSkinSliderAccessibility();

}  // namespace quorvan
