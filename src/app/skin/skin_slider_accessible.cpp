// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin_slider_accessible.h"

#include "skin_slider.h"

namespace quorvan {

// Answers Qt's accessibility queries for a skinned slider by reading the live widget, so no value
// is cached here. InstallSkinSliderAccessibility registers a factory, Qt calls that with a class
// name and an object, and the object it returns serves the name, value and range. Writes go back
// through MoveTo rather than SetPos, so that the owner is told.
CSkinSliderAccessible::CSkinSliderAccessible(CSkinSlider* slider)
    : QAccessibleWidget(slider, QAccessible::Slider) {}

CSkinSlider* CSkinSliderAccessible::Slider() const {
    return static_cast<CSkinSlider*>(widget());
}

void* CSkinSliderAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast moves the pointer to the second base; a bare this turned into void* would point at
    // the wrong subobject.
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString CSkinSliderAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) {
        const QString name = widget()->accessibleName();
        return name.isEmpty() ? widget()->toolTip() : name;
    }
    if (t == QAccessible::Value) return QString::number(Slider()->GetPos());
    return QAccessibleWidget::text(t);
}

QVariant CSkinSliderAccessible::currentValue() const {
    return Slider()->GetPos();
}

void CSkinSliderAccessible::setCurrentValue(const QVariant& value) {
    if (!widget()->isEnabled()) return;
    Slider()->MoveTo(value.toInt());
}

QVariant CSkinSliderAccessible::maximumValue() const {
    return Slider()->Maximum();
}

QVariant CSkinSliderAccessible::minimumValue() const {
    return Slider()->Minimum();
}

QVariant CSkinSliderAccessible::minimumStepSize() const {
    return 1;
}

namespace {
QAccessibleInterface* SkinSliderFactory(const QString& className, QObject* object) {
    // Qt offers other classes here too; null passes them on to the next factory.
    if (className == QLatin1String("quorvan::CSkinSlider") && object && object->isWidgetType())
        return new CSkinSliderAccessible(static_cast<CSkinSlider*>(object));
    return nullptr;
}
}  // namespace

void InstallSkinSliderAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(SkinSliderFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace quorvan
